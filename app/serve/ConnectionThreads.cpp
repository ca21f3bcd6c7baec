/*
 * Runs queued connection jobs on threads that are started on demand. enqueue adds a job and, if
 * too few threads are idle, starts another; each thread loops in Work, taking jobs from the front.
 * One mutex guards the queue, the thread list, the idle count and the stop flag.
 */
#include "app/serve/ConnectionThreads.h"

#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>

ConnectionThreads::ConnectionThreads(size_t maxThreads, LogLine log)
    : m_maxThreads(maxThreads == 0 ? 1 : maxThreads), m_log(std::move(log)) {}

ConnectionThreads::~ConnectionThreads() {
    shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> job) {
    std::unique_lock lock(m_mutex);
    m_jobs.push_back(std::move(job));
    // A woken thread counts as idle until it takes its job, but that job is still queued too, so
    // the comparison holds: 2 jobs with 1 idle thread starts another.
    if (m_jobs.size() > m_idle && m_threads.size() < m_maxThreads && !StartThread() &&
        m_threads.empty()) {
        // Not one thread to wait for: serve it here rather than never.
        std::function<void()> now = std::move(m_jobs.back());
        m_jobs.pop_back();
        lock.unlock();
        now();
        return;
    }
    lock.unlock();
    m_ready.notify_one();
}

// Called with m_mutex held; the new thread waits in Work until enqueue lets go of it.
bool ConnectionThreads::StartThread() {
    try {
        m_threads.emplace_back([this] { Work(); });
        return true;
    } catch (const std::system_error& error) {
        m_log(fmt::format("resource server: no thread for a connection ({} running): {}",
                          m_threads.size(), error.what()));
        return false;
    }
}

void ConnectionThreads::Work() {
    std::unique_lock lock(m_mutex);
    while (true) {
        ++m_idle;
        m_ready.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
        --m_idle;
        // An empty queue after the wait means stopping, so jobs still queued are run before the
        // threads end.
        if (m_jobs.empty()) {
            return;
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        // An exception leaving a thread's function would end the whole process.
        try {
            job();
        } catch (const std::exception& error) {
            m_log(fmt::format("resource server: a connection failed: {}", error.what()));
        } catch (...) {
            m_log("resource server: a connection failed");
        }
        lock.lock();
    }
}

void ConnectionThreads::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Taken out under the lock but joined without it, since the threads need the lock to
        // finish. A second call finds nothing to join.
        threads.swap(m_threads);
    }
    m_ready.notify_all();
    for (auto& thread : threads) {
        thread.join();
    }
}

size_t ConnectionThreads::threads() const {
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}
