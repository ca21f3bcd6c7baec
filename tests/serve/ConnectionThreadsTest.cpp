/*
 * Tests a capped pool of threads that runs queued jobs, using jobs that block until the test lets
 * them go. HeldJobs counts running and finished jobs under one mutex, and the tests poll those
 * counts with WaitUntil before checking the pool, because jobs start on other threads. Each test
 * declares its log and counters before the pool, so they outlive it.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "ServeTestSupport.h"
#include "app/serve/ConnectionThreads.h"

using namespace std::chrono_literals;
using servetest::LineLog;
using servetest::WaitUntil;

namespace {

// Jobs that stay running until let go, as connections stay open.
class HeldJobs {
public:
    std::function<void()> Job() {
        return [this] {
            std::unique_lock lock(m_mutex);
            ++m_running;
            m_changed.notify_all();
            // m_released counts permits, and whichever job wakes first takes one. A permit given
            // before a job starts is kept for it, so Release(4) with three jobs running also lets
            // the fifth, still queued, finish later.
            m_changed.wait(lock, [this] { return m_released > 0; });
            --m_released;
            --m_running;
            ++m_finished;
        };
    }
    void Release(int count) {
        std::lock_guard lock(m_mutex);
        m_released += count;
        // Several permits may have been added, so every waiting job is woken; those that find none
        // left go back to waiting.
        m_changed.notify_all();
    }
    int running() const {
        std::lock_guard lock(m_mutex);
        return m_running;
    }
    int finished() const {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;
    int m_released = 0;
    int m_finished = 0;
};

TEST(ConnectionThreads, StartsAThreadPerHeldJobUpToTheCapThenQueues) {
    LineLog log;
    HeldJobs jobs;
    ConnectionThreads threads(3, log.Sink());
    for (int i = 0; i < 5; ++i) {
        threads.enqueue(jobs.Job());
    }
    ASSERT_TRUE(WaitUntil([&] { return jobs.running() == 3; }));
    EXPECT_EQ(threads.threads(), 3u);
    jobs.Release(1);
    ASSERT_TRUE(WaitUntil([&] { return jobs.finished() == 1 && jobs.running() == 3; }))
        << "a freed thread takes the next waiting job";
    jobs.Release(4);
    ASSERT_TRUE(WaitUntil([&] { return jobs.finished() == 5; }));
    // Free threads are used again before new ones start.
    threads.enqueue(jobs.Job());
    ASSERT_TRUE(WaitUntil([&] { return jobs.running() == 1; }));
    EXPECT_EQ(threads.threads(), 3u);
    jobs.Release(1);
    threads.shutdown();
    // Read straight after shutdown without polling, so shutdown must not return before the sixth
    // job has ended.
    EXPECT_EQ(jobs.finished(), 6);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ConnectionThreads, ShutdownRunsTheWaitingJobsFirst) {
    LineLog log;
    std::atomic<int> ran{0};
    HeldJobs jobs;
    ConnectionThreads threads(1, log.Sink());
    // The held job occupies the only thread allowed, so the three counting jobs have to wait in
    // the queue.
    threads.enqueue(jobs.Job());
    for (int i = 0; i < 3; ++i) {
        threads.enqueue([&] { ++ran; });
    }
    ASSERT_TRUE(WaitUntil([&] { return jobs.running() == 1; }));
    jobs.Release(1);
    threads.shutdown();
    EXPECT_EQ(ran, 3);
    // A repeated call must return normally.
    threads.shutdown();
}

TEST(ConnectionThreads, AJobThatThrowsIsLoggedAndItsThreadGoesOn) {
    LineLog log;
    std::atomic<int> ran{0};
    ConnectionThreads threads(1, log.Sink());
    threads.enqueue([] { throw std::runtime_error("broken pipe"); });
    // An int has no what() text, so its log line ends without a reason, unlike the runtime_error
    // before it.
    threads.enqueue([] { throw 7; });
    threads.enqueue([&] { ++ran; });
    threads.shutdown();
    EXPECT_EQ(ran, 1);
    EXPECT_THAT(log.Lines(),
                ::testing::ElementsAre("resource server: a connection failed: broken pipe",
                                       "resource server: a connection failed"));
}

}  // namespace
