#include "engine/web/WebFileReaders.h"

#include <chrono>
#include <system_error>

#include <pthread.h>

#include "engine/web/LocalFiles.h"
#include "engine/web/WebInbox.h"

namespace engine {
namespace {

// Enough that the script loads in flight overlap; more only compete for the same disk.
constexpr int kReaders = 4;
// How long a reader that ran out of work watches for the next job before it sleeps. A load
// that waits on the previous one (the one-at-a-time bundle kinds) is asked for within a
// frame of it, and waking a sleeping thread costs as much as reading a small file.
constexpr auto kIdleWatch = std::chrono::microseconds(50);

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

bool WebFileReaders::Post(WebJob job) {
    if (m_threads.empty()) {
        // Fewer readers than asked for still read everything; none fails the job.
        try {
            for (int i = 0; i < kReaders; ++i) {
                m_threads.emplace_back([this] { ThreadMain(); });
            }
        } catch (const std::system_error&) {
            if (m_threads.empty()) {
                return false;
            }
        }
    }
    // Waking a thread is a system call that costs the client's thread more than a frame; a
    // reader that watches takes the job without one.
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_queued.store(m_jobs.size());
        wake = m_sleeping > 0 && !m_wakePending && m_watching.load() == 0;
        m_wakePending = m_wakePending || wake;
    }
    if (wake) {
        m_wake.notify_one();
    }
    return true;
}

void WebFileReaders::Cancel(uint64_t id) {
    // Destroyed outside the lock: a job's hooks are the caller's values.
    WebJob dropped;
    std::lock_guard lock(m_mutex);
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        if (it->id == id) {
            dropped = std::move(*it);
            m_jobs.erase(it);
            m_queued.store(m_jobs.size(), std::memory_order_release);
            break;
        }
    }
}

void WebFileReaders::Stop() {
    if (m_threads.empty()) {
        return;
    }
    std::deque<WebJob> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        dropped.swap(m_jobs);
        m_queued.store(0, std::memory_order_release);
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
    std::lock_guard lock(m_mutex);
    m_stop = false;
}

bool WebFileReaders::Take(WebJob& job) {
    // Counted as watching until the lock is taken, so a job posted meanwhile is either seen
    // here or finds no watcher and wakes a sleeper.
    m_watching.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + kIdleWatch;
    while (m_queued.load() == 0 && std::chrono::steady_clock::now() < until) {
        CpuRelax();
    }
    std::unique_lock lock(m_mutex);
    m_watching.fetch_sub(1);
    for (;;) {
        if (m_stop) {
            return false;
        }
        if (!m_jobs.empty()) {
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_queued.store(m_jobs.size());
            const bool wakeNext =
                !m_jobs.empty() && m_sleeping > 0 && !m_wakePending && m_watching.load() == 0;
            m_wakePending = m_wakePending || wakeNext;
            lock.unlock();
            if (wakeNext) {
                m_wake.notify_one();
            }
            return true;
        }
        ++m_sleeping;
        m_wake.wait(lock);
        --m_sleeping;
        m_wakePending = false;
    }
}

void WebFileReaders::ThreadMain() {
    pthread_setname_np(pthread_self(), "veldor-files");
    std::vector<WebEvent> events;
    for (;;) {
        WebJob job;
        if (!Take(job)) {
            return;
        }
        ReadLocalJob(job, events);
        job.inbox->Post(events);
        events.clear();
    }
}

}  // namespace engine
