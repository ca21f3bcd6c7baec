/*
 * Checks how frames advance time and how a run ends. Most tests use the fixture's simulated clock,
 * on which a frame is a fixed step of 0.1 s unless the test changes it, so times can be compared
 * with exact sums. While a web request is in flight that clock must hold back to real time, which
 * one test measures against steady_clock with a local server. The real clock is tested by itself,
 * without the fixture.
 */
#include <chrono>

#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/loop/Time.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebWorker.h"

#include "tests/engine/EngineFixture.h"
#include "tests/support/LoopbackHttpServer.h"

using namespace engine;
using namespace enginetest;

namespace {

using FrameLoopTest = EngineTest;

TEST_F(FrameLoopTest, SimulatedClockStepsOneTargetFrameAFrame) {
    Frames(3);
    EXPECT_EQ(Time::frameCount(), 3);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f);
    EXPECT_NEAR(Time::time(), 0.3, 1e-6);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 0.3, 1e-6);
    clock().SetFrameStep(0.05);
    Frames(1);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
}

TEST_F(FrameLoopTest, TimeScaleAndLongFramesAffectOnlyScaledTime) {
    Time::SetTimeScale(2.0f);
    Frames(1);
    // The 0.1 s step is doubled by the scale, while the unscaled delta keeps the 0.1.
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.2f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
    Time::SetTimeScale(1.0f);
    // The 4.9 s come on top of the next frame's own 0.1 s step, which makes 5.0. The unscaled
    // delta shows all of it, the scaled one is capped at maximumDeltaTime.
    clock().Advance(4.9);  // a five-second hitch
    Frames(1);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 5.0f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), Time::maximumDeltaTime());
    Time::SetTimeScale(-1.0f);
    // A negative scale is refused with an error and the earlier value stays.
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(m_log.Contains(LogType::Error, "timeScale must be 0 or more, not -1"));
}

class Quitter : public Behaviour {
    ENGINE_COMPONENT(Quitter)
public:
    int atFrame = 0;

protected:
    void Update() override {
        // Compares for equality, so atFrame has to be set before that frame runs; a frame already
        // past never matches.
        if (Time::frameCount() == atFrame) {
            Application::Quit(7);
        }
    }
};
ENGINE_DEFINE_COMPONENT(Quitter, Behaviour)

TEST_F(FrameLoopTest, RunEndsWithTheQuitCodeOrTheLimitCode) {
    auto* q = GameObject::Create("q")->AddComponent<Quitter>();
    q->atFrame = 4;
    // Frames are counted on across runs: the first stops at its limit after frame 2, and the
    // second goes on with frame 3 and quits in frame 4.
    EXPECT_EQ(m_runtime->Run({.frames = 2}), Runtime::kExitStoppedByLimit);
    EXPECT_EQ(m_runtime->Run(), 7);
    EXPECT_EQ(Time::frameCount(), 4);
    EXPECT_FALSE(Application::isPlaying());
}

TEST_F(FrameLoopTest, SecondsLimitCountsGameTime) {
    Time::SetTimeScale(0.5f);
    EXPECT_EQ(m_runtime->Run({.seconds = 1.0}), Runtime::kExitStoppedByLimit);
    // At half speed a 0.1 s frame adds 0.05 s of game time, so 1 s takes 20 frames. Counting
    // unscaled time would stop after 10.
    EXPECT_EQ(Time::frameCount(), 20);
}

// Game time jumps ahead while the game only waits for time, never while it waits for I/O:
// the time-outs of the I/O run in real time.
TEST_F(FrameLoopTest, OnTheSimulatedClockGameTimeNeverRunsAheadOfIoInFlight) {
    testsupport::LoopbackHttpServer http;
    http.server().Get("/slow", [&http](const httplib::Request&, httplib::Response& res) {
        http.gate().Wait(std::chrono::milliseconds(300));  // a slow server, not a test wait
        res.set_content("late", "text/plain");
    });
    http.Start();
    Frames(5);
    EXPECT_NEAR(Time::timeAsDouble(), 0.5, 1e-6) << "nothing in flight: whole steps";

    // Real time counts from the start of the frame before the request.
    const auto start = std::chrono::steady_clock::now();
    Frames(1);
    const double gameStart = Time::timeAsDouble();
    auto request = WebRequest::Send(http.Url("/slow"));
    int frames = 0;
    // No sleep here: a frame waits for the answer, up to one step of real time.
    while (!request->isDone() && frames < 1000) {
        // The count of 1000 ends the loop if no answer ever comes, and the check of isDone below
        // then fails.
        m_runtime->Tick();
        ++frames;
    }
    const double real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->text(), "late");
    const double game = Time::timeAsDouble() - gameStart;
    EXPECT_GE(real, 0.3);
    // Game time may lag behind real time but not pass it, or a time-out measured in real time
    // would seem to take too long in the game.
    EXPECT_LE(game, real);
    EXPECT_GE(game, 0.25) << "the game still moves while it waits";
    // A frame lasts up to 0.1 s of real time, with three to spare: a wait of 0.35 s allows 3 + 3 =
    // 6 frames. A loop that did not wait would use far more.
    EXPECT_LE(frames, static_cast<int>(real / 0.1) + 3) << "frames wait rather than spin";

    const double before = Time::timeAsDouble();
    Frames(10);
    EXPECT_NEAR(Time::timeAsDouble() - before, 1.0, 1e-6) << "done: whole steps again";
    WebWorker::Shutdown();  // the connection closes before the server stops
}

TEST(RealClock, PacesFramesAtTheTargetLength) {
    RealClock clock;
    const double first = clock.NextFrame(0.01);
    clock.NextFrame(0.01);
    const double third = clock.NextFrame(0.01);
    // Three frames have two gaps between them, so at least 2 * 0.01 s must pass. There is no upper
    // bound, as a busy machine may take longer.
    EXPECT_GE(third - first, 0.02);
    const double fast = clock.NextFrame(0.0);  // no target: no wait
    EXPECT_GE(fast, third);
}

TEST_F(FrameLoopTest, ApplicationOptionsAndOpenUrlAreRecorded) {
    Application::SetTargetFrameRate(30);
    Application::SetRunInBackground(true);
    Application::SetSleepTimeout(kSleepTimeoutNeverSleep);
    Application::SetBackgroundLoadingPriority(ThreadPriority::High);
    Application::OpenURL("http://example.invalid/download");
    EXPECT_EQ(Application::targetFrameRate(), 30);
    EXPECT_TRUE(Application::runInBackground());
    EXPECT_EQ(Application::sleepTimeout(), kSleepTimeoutNeverSleep);
    EXPECT_EQ(Application::backgroundLoadingPriority(), ThreadPriority::High);
    EXPECT_THAT(Application::openedURLs(),
                ::testing::ElementsAre("http://example.invalid/download"));
    EXPECT_TRUE(m_log.Contains(LogType::Info, "OpenURL: http://example.invalid/download"));
    Frames(1);
    // The target rate sets the simulated step too: 30 frames a second replace the fixture's 0.1 s
    // with 1/30 s.
    EXPECT_NEAR(Time::deltaTime(), 1.0 / 30, 1e-6);
}

}  // namespace
