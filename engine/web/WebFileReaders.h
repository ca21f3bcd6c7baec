#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/web/WebJob.h"

namespace engine {

/// The threads that read local files, so that loads in flight overlap and a read never
/// waits behind a network transfer. Jobs come from the clients (one at a time: the shared
/// worker's lock); each job's events go, as soon as it is read, to its client's inbox.
class WebFileReaders {
public:
    WebFileReaders() = default;
    ~WebFileReaders() { Stop(); }
    WebFileReaders(const WebFileReaders&) = delete;
    WebFileReaders& operator=(const WebFileReaders&) = delete;

    /// Queues a job, starting the threads when they are not running; false when no thread
    /// can be started.
    bool Post(WebJob job);
    /// Drops the job when no thread has taken it yet.
    void Cancel(uint64_t id);
    /// Stops and joins the threads; jobs not yet taken are dropped.
    void Stop();

private:
    void ThreadMain();
    /// Waits for a job: false once told to stop.
    bool Take(WebJob& job);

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
