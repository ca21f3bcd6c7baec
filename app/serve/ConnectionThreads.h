#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

/// The resource server's task queue: cpp-httplib hands it one job per accepted connection,
/// which holds its thread for as long as the connection stays open (keep-alive included).
/// A fixed pool lets a few idle or slow connections make every other one wait, so this one
/// starts a thread whenever no thread is free, up to maxThreads; past that, connections wait
/// their turn in order. Threads once started stay until shutdown: their number is the peak of
/// connections served at once.
class ConnectionThreads : public httplib::TaskQueue {
public:
    using LogLine = std::function<void(const std::string& line)>;

    /// log reports a thread that could not be started or a job that threw; any thread.
    ConnectionThreads(size_t maxThreads, LogLine log);
    /// Shuts down first.
    ~ConnectionThreads() override;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    void enqueue(std::function<void()> job) override;
    /// Runs the jobs still waiting, then joins every thread. Harmless to call twice.
    void shutdown() override;

    /// Threads started so far.
    size_t threads() const;

private:
    void Work();
    /// Starts one more thread; false (logged) when the system refuses one.
    bool StartThread();

    const size_t m_maxThreads;
    const LogLine m_log;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};
