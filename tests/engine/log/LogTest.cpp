/*
 * Checks when log lines reach their listeners and which listeners hear them. A line from the main
 * thread is delivered during the call, while one from another thread is held until a Drain.
 * Further tests change the listeners during delivery, run two runtimes on two threads, and mix
 * listeners added before and after a runtime. LogCapture is made first in each test so that it is
 * listening before the first line is written.
 */
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"

#include "tests/support/LogCapture.h"

using engine::Log;
using engine::LogType;
using testsupport::LogCapture;

TEST(Log, MainThreadLinesReachListenersAtOnce) {
    LogCapture capture;
    Log::Info("a {}", 1);
    Log::Warning("b");
    Log::Error("c");
    ASSERT_EQ(capture.lines().size(), 3u);
    EXPECT_TRUE(capture.Contains(LogType::Info, "a 1"));
    EXPECT_TRUE(capture.Contains(LogType::Warning, "b"));
    EXPECT_TRUE(capture.Contains(LogType::Error, "c"));
}

TEST(Log, OtherThreadLinesWaitForDrain) {
    LogCapture capture;
    // Marks this thread as the main one, so that the worker's line counts as foreign and is
    // queued.
    Log::SetMainThread();
    std::thread worker([] { Log::Info("from worker"); });
    // After the join the line has surely been written, so an empty capture means it is waiting,
    // not late.
    worker.join();
    EXPECT_TRUE(capture.lines().empty());
    Log::Drain();
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, "from worker");
}

TEST(Log, ListenerThatLogsDoesNotRecurse) {
    LogCapture capture;
    int calls = 0;
    const int id = Log::AddListener([&](const std::string&, const std::string&, LogType) {
        ++calls;
        // Without a guard this call would enter the listener again without end. The inner line is
        // kept from the capture as well, not just from this listener.
        Log::Error("inside listener");
    });
    Log::Info("outer");
    Log::RemoveListener(id);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(capture.Contains(LogType::Error, "inside listener"));
}

TEST(Log, ListenerMayRemoveItselfWhileCalled) {
    LogCapture capture;
    int calls = 0;
    int id = 0;
    // id is captured by reference because its value is known only once AddListener has returned,
    // which is before the first line is logged.
    id = Log::AddListener([&](const std::string&, const std::string&, LogType) {
        ++calls;
        Log::RemoveListener(id);
    });
    Log::Info("one");
    Log::Info("two");
    EXPECT_EQ(calls, 1);
    // The removal during delivery must not cost the other listener a line: the capture hears both.
    EXPECT_EQ(capture.lines().size(), 2u);
}

TEST(Log, FailHelperLogsExactTextAndReturnsFallback) {
    LogCapture capture;
    auto check = [](int v) -> int {
        // The macro returns from the enclosing function, here the lambda, so v * 2 is not reached
        // for -2.
        ENGINE_FAIL_IF(v < 0, -1, "negative value: {}", v);
        return v * 2;
    };
    EXPECT_EQ(check(3), 6);
    EXPECT_EQ(check(-2), -1);
    EXPECT_TRUE(capture.Contains(LogType::Error, "negative value: -2"));
}

// Two clients, each on its own thread with a listener of its own, and a thread of neither.
TEST(Log, LinesOfAThreadOfNoClientReachEveryClientAtItsNextDrain) {
    // Three parties meet here: both clients and the test thread. Each thread must arrive exactly
    // three times, or the others wait forever.
    std::barrier<> sync(3);
    std::vector<std::string> heard[2];
    std::vector<std::string> beforeDrain[2];
    const auto client = [&](int index) {
        engine::Runtime runtime;
        Log::AddListener([&heard, index](const std::string& message, const std::string&, LogType) {
            heard[index].push_back(message);
        });
        Log::Info("own {}", index);
        sync.arrive_and_wait();  // both listen
        sync.arrive_and_wait();  // the other thread has written
        // Copied before the drain to show that the foreign line was written but not yet delivered.
        beforeDrain[index] = heard[index];
        Log::Drain();
        sync.arrive_and_wait();  // neither client goes before both drained
    };
    std::thread a(client, 0);
    std::thread b(client, 1);
    sync.arrive_and_wait();
    // This thread has no runtime of its own, so its line belongs to neither client and goes to
    // both.
    std::thread io([] { Log::Warning("from io"); });
    io.join();
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    a.join();
    b.join();
    // Each client thread touched just its own slots, and both are joined, so they can be read here
    // without a lock.
    for (int i = 0; i < 2; ++i) {
        const std::string own = "own " + std::to_string(i);
        EXPECT_EQ(beforeDrain[i], std::vector<std::string>{own});
        EXPECT_EQ(heard[i], (std::vector<std::string>{own, "from io"}));
    }
}

// Listeners added before a runtime (a test's capture) hear the runtime run on their thread.
TEST(Log, ThreadListenersHearTheRuntimeOnTheirThreadOncePerLine) {
    LogCapture capture;
    engine::Runtime runtime;
    std::vector<std::string> runtimeHeard;
    const int id = Log::AddListener([&](const std::string& message, const std::string&, LogType) {
        runtimeHeard.push_back(message);
    });
    Log::Info("main");
    std::thread io([] { Log::Info("io"); });
    io.join();
    Log::Drain();
    Log::RemoveListener(id);
    // The runtime's listener is gone by now, so this line reaches the capture alone.
    Log::Info("after");
    EXPECT_EQ(runtimeHeard, (std::vector<std::string>{"main", "io"}));
    ASSERT_EQ(capture.lines().size(), 3u);
    EXPECT_EQ(capture.lines()[0].message, "main");
    EXPECT_EQ(capture.lines()[1].message, "io");
    EXPECT_EQ(capture.lines()[2].message, "after");
}
