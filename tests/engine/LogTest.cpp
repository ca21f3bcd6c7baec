/*
 * Checks when log lines reach listeners and what a listener may do while it is being called. A
 * line from the main thread arrives within the logging call, while one from another thread is held
 * until the queue is drained.
 */
#include <thread>

#include <gtest/gtest.h>

#include "engine/log/Log.h"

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
    Log::SetMainThread();
    std::thread worker([] { Log::Info("from worker"); });
    // Joining first guarantees that the line has been logged, so the empty capture below means it
    // is queued, not still to come.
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
        // Logged from inside a listener, this line reaches neither this listener again nor the
        // capture.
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
    // Declared before the lambda, which captures it by reference: the id is known only once
    // AddListener has returned.
    int id = 0;
    id = Log::AddListener([&](const std::string&, const std::string&, LogType) {
        ++calls;
        Log::RemoveListener(id);
    });
    Log::Info("one");
    Log::Info("two");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(capture.lines().size(), 2u);
}

TEST(Log, FailHelperLogsExactTextAndReturnsFallback) {
    LogCapture capture;
    auto check = [](int v) -> int {
        ENGINE_FAIL_IF(v < 0, -1, "negative value: {}", v);
        return v * 2;
    };
    EXPECT_EQ(check(3), 6);
    EXPECT_EQ(check(-2), -1);
    EXPECT_TRUE(capture.Contains(LogType::Error, "negative value: -2"));
}
