#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/web/WebJob.h"

namespace engine {

/// The threads that read local files, so that loads in flight overlap and a read never
/// waits behind a network transfer. Jobs come from the main thread; each job's events go,
/// as soon as it is read, to the sink (the worker's locked event queue).
class WebFileReaders {
public:
    using Sink = std::function<void(std::vector<WebEvent>& events)>;

    explicit WebFileReaders(Sink sink) : m_sink(std::move(sink)) {}
    ~WebFileReaders() { Stop(); }
    WebFileReaders(const WebFileReaders&) = delete;
    WebFileReaders& operator=(const WebFileReaders&) = delete;

    /// Queues a job, starting the threads when they are not running; false when no thread
    /// can be started. Main thread.
    bool Post(WebJob job);
    /// Drops the job when no thread has taken it yet. Main thread.
    void Cancel(uint64_t id);
    /// Stops and joins the threads; jobs not yet taken are dropped. Main thread.
    void Stop();

private:
    void ThreadMain();
    /// Waits for a job: false once told to stop.
    bool Take(WebJob& job);

    Sink m_sink;
    std::vector<std::thread> m_threads;

    // Shared, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<WebJob> m_jobs;
    int m_sleeping = 0;
    /// A sleeper was told to wake and has not yet; the main thread wakes one reader at a
    /// time and each woken reader wakes the next while work is left.
    bool m_wakePending = false;
    bool m_stop = false;
    /// Queued jobs, readable without the lock so that an idle reader can watch for work
    /// for a moment before it sleeps.
    std::atomic<size_t> m_queued{0};
    /// Readers watching for work: while one does, no sleeper needs waking.
    std::atomic<int> m_watching{0};
};

}  // namespace engine
