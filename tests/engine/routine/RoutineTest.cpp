/*
 * Checks when coroutine routines run, wait, resume and end. Routines are started on a Host
 * component, frames of 0.1 s are stepped by hand, and each routine leaves marks carrying the frame
 * number, so one list proves both order and timing. StartRoutine runs the body at once up to its
 * first wait; the rest happens during later frames. Stopping, destroying the owner and exceptions
 * are checked through counters and flags that the routines change by reference or pointer, so
 * those variables must outlive the routine.
 */
#include <gmock/gmock.h>

#include "engine/loop/Time.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/Lifecycle.h"

#include "tests/engine/EngineFixture.h"

using ::testing::ElementsAre;
using namespace engine;
using namespace enginetest;

namespace {

/// Records "<label>@<frame>" lines.
std::vector<std::string> g_marks;
void Mark(const std::string& label) {
    g_marks.push_back(label + "@" + std::to_string(Time::frameCount()));
}

// Has no behaviour of its own; it is there to own the routines.
class Host : public Behaviour {
    ENGINE_COMPONENT(Host)
};
ENGINE_DEFINE_COMPONENT(Host, Behaviour)

/// Keeps waiting until told, and counts how often it was asked.
class Gate : public Enumerator {
public:
    bool open = false;
    int checks = 0;
    std::optional<YieldInstruction> nested;
    // True means keep waiting, so opening the gate makes the next check end the wait.
    bool MoveNext() override {
        ++checks;
        return !open;
    }
    std::optional<YieldInstruction> NestedWait() const override { return nested; }
};

class RoutineTest : public EngineTest {
protected:
    RoutineTest() {
        // The list is global and outlasts each test, so marks of the previous one are cleared
        // here.
        g_marks.clear();
        host = GameObject::Create("host")->AddComponent<Host>();
    }
    Host* host;
};

Routine Frames3() {
    Mark("start");
    co_await NextFrame{};
    Mark("one");
    co_await NextFrame{};
    Mark("two");
}

TEST_F(RoutineTest, RunsAtOnceThenOnceAFrame) {
    Frames(1);
    RoutineHandle h = host->StartRoutine(Frames3());
    EXPECT_THAT(g_marks, ElementsAre("start@1"));
    EXPECT_TRUE(h.isRunning());
    Frames(2);
    EXPECT_THAT(g_marks, ElementsAre("start@1", "one@2", "two@3"));
    EXPECT_FALSE(h.isRunning());
}

Routine Timed() {
    co_await WaitForSeconds{0.25f};
    Mark("scaled");
}

Routine Realtime() {
    co_await WaitForSecondsRealtime{0.25f};
    Mark("real");
}

TEST_F(RoutineTest, ScaledAndRealSecondsFollowTheirClocks) {
    Time::SetTimeScale(0.5f);  // 10 fps: 0.05 scaled seconds a frame, 0.1 real
    host->StartRoutine(Timed());
    host->StartRoutine(Realtime());
    Frames(2);
    // After two frames 0.2 real seconds and 0.1 scaled seconds have passed, both short of 0.25.
    EXPECT_TRUE(g_marks.empty());
    Frames(1);  // real time 0.3
    EXPECT_THAT(g_marks, ElementsAre("real@3"));
    Frames(2);  // scaled time 0.25 at frame 5
    EXPECT_THAT(g_marks, ElementsAre("real@3", "scaled@5"));
}

Routine EndOfFrame() {
    co_await WaitForEndOfFrame{};
    Mark("end");
    // This wait begins at the end of a frame and lasts until the end of the next one, so the two
    // marks fall in different frames.
    co_await WaitForEndOfFrame{};
    Mark("end");
}

class LateMarker : public Behaviour {
    ENGINE_COMPONENT(LateMarker)
protected:
    void LateUpdate() override { Mark("late"); }
};
ENGINE_DEFINE_COMPONENT(LateMarker, Behaviour)

TEST_F(RoutineTest, EndOfFrameResumesAfterLateUpdateOfTheSameFrame) {
    host->gameObject()->AddComponent<LateMarker>();
    Frames(1);
    // Frame 1 has already left a late mark, which is dropped so that the list starts with frame 2.
    g_marks.clear();
    host->StartRoutine(EndOfFrame());  // started between frames: frame 2 is next
    Frames(2);
    EXPECT_THAT(g_marks, ElementsAre("late@2", "end@2", "late@3", "end@3"));
}

Routine Physics() {
    co_await WaitForFixedUpdate{};
    Mark("fixed");
}

TEST_F(RoutineTest, FixedUpdateWaitResumesAfterNextPhysicsStep) {
    Time::SetFixedDeltaTime(0.25f);  // one step every two or three frames at 10 fps
    host->StartRoutine(Physics());
    // Two frames make 0.2 s, less than one step of 0.25; the third reaches 0.3 and brings the
    // first step.
    Frames(2);
    EXPECT_TRUE(g_marks.empty());
    Frames(1);
    EXPECT_THAT(g_marks, ElementsAre("fixed@3"));
}

Routine Inner(int& depth) {
    ++depth;
    Mark("inner");
    co_await NextFrame{};
    Mark("inner-end");
}

Routine Outer(int& depth) {
    Mark("outer");
    // Awaiting a routine starts it at once, inside the caller's own step, so both first marks
    // carry the same frame.
    co_await Inner(depth);
    Mark("outer-after");  // same frame as the inner routine's end
    co_await NextFrame{};
    Mark("outer-end");
}

TEST_F(RoutineTest, NestedRoutineRunsAtOnceAndCallerGoesOnWhenItEnds) {
    int depth = 0;
    Frames(1);
    host->StartRoutine(Outer(depth));
    EXPECT_THAT(g_marks, ElementsAre("outer@1", "inner@1"));
    Frames(2);
    EXPECT_THAT(g_marks,
                ElementsAre("outer@1", "inner@1", "inner-end@2", "outer-after@2", "outer-end@3"));
    EXPECT_EQ(depth, 1);
}

// The pointer is taken by value, so the waiting routine shares ownership of the gate.
Routine WaitGate(std::shared_ptr<Gate> gate) {
    co_await gate;
    Mark("through");
}

TEST_F(RoutineTest, EnumeratorIsCheckedAtOnceThenOncePerFrame) {
    auto gate = std::make_shared<Gate>();
    Frames(1);
    host->StartRoutine(WaitGate(gate));
    // Starting makes the first check in frame 1. Frames 2 to 4 add three more, and the fifth, in
    // frame 5, finds the gate open.
    EXPECT_EQ(gate->checks, 1);
    Frames(3);
    EXPECT_EQ(gate->checks, 4);
    gate->open = true;
    Frames(1);
    EXPECT_THAT(g_marks, ElementsAre("through@5"));
    EXPECT_EQ(gate->checks, 5);
}

TEST_F(RoutineTest, DoneEnumeratorCostsNoFrame) {
    auto gate = std::make_shared<Gate>();
    // Open before the first check, the gate ends the wait inside StartRoutine, and the mark still
    // carries frame 1.
    gate->open = true;
    Frames(1);
    host->StartRoutine(WaitGate(gate));
    EXPECT_THAT(g_marks, ElementsAre("through@1"));
}

// Three waits: started in frame 1, it ends in frame 4.
Routine SlowWork() {
    Mark("work");
    co_await NextFrame{};
    co_await NextFrame{};
    co_await NextFrame{};
    Mark("work-end");
}

TEST_F(RoutineTest, EnumeratorsNestedWaitIsWaitedOnFirst) {
    auto gate = std::make_shared<Gate>();
    Frames(1);
    RoutineHandle work = host->StartRoutine(SlowWork());
    // Set before the wait starts, so that the first check already finds a nested wait to follow.
    gate->nested = work;
    host->StartRoutine(WaitGate(gate));
    EXPECT_EQ(gate->checks, 1);
    Frames(2);
    EXPECT_EQ(gate->checks, 1);  // not asked again while the nested routine runs
    gate->open = true;           // the owner finishes with the work
    Frames(1);
    EXPECT_THAT(g_marks, ElementsAre("work@1", "work-end@4", "through@4"));
    // The work ends in frame 4, and the gate's second check comes in that same frame and finds it
    // open.
    EXPECT_EQ(gate->checks, 2);
}

Routine WaitHandle(RoutineHandle h) {
    co_await h;
    Mark("joined");
}

TEST_F(RoutineTest, WaitingOnAStartedRoutineEndsWithItEvenIfStartedLater) {
    Frames(1);
    RoutineHandle work = host->StartRoutine(SlowWork());
    host->StartRoutine(WaitHandle(work));
    Frames(3);
    // The waiting routine resumes in the very frame in which the work ends, without one of delay.
    EXPECT_THAT(g_marks, ElementsAre("work@1", "work-end@4", "joined@4"));
}

Routine Forever(int& steps) {
    for (;;) {
        ++steps;
        co_await NextFrame{};
    }
}

TEST_F(RoutineTest, StopOneOrAllOfAComponentsRoutines) {
    int a = 0;
    int b = 0;
    RoutineHandle ha = host->StartRoutine(Forever(a));
    host->StartRoutine(Forever(b));
    Frames(2);
    host->StopRoutine(ha);
    Frames(2);
    // Each routine counts once at its start and once a frame: a stops at 1 + 2 = 3, while b goes
    // on to 1 + 4 = 5.
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 5);
    host->StopAllRoutines();
    Frames(2);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(RoutineScheduler::Get().CountOwnedBy(host->instanceId()), 0u);
}

// Sets a flag when destroyed. As a local of a routine that loops for ever, it can go only when the
// coroutine's own frame is destroyed, so the flag shows that the frame was released.
struct Probe {
    bool* destroyed;
    ~Probe() { *destroyed = true; }
};

Routine HoldsProbe(bool* destroyed, int& steps) {
    Probe p{destroyed};
    for (;;) {
        ++steps;
        co_await NextFrame{};
    }
}

TEST_F(RoutineTest, RoutineDiesWithItsComponentAndReleasesItsLocals) {
    bool destroyed = false;
    int steps = 0;
    host->StartRoutine(HoldsProbe(&destroyed, steps));
    Frames(1);
    Destroy(host->gameObject());
    Frames(1);
    EXPECT_TRUE(destroyed);
    // Two more frames must not move the counter once the component is gone.
    const int before = steps;
    Frames(2);
    EXPECT_EQ(steps, before);
}

TEST_F(RoutineTest, DeactivationStopsRoutinesButDisablingDoesNot) {
    int steps = 0;
    host->StartRoutine(Forever(steps));
    host->SetEnabled(false);
    Frames(2);
    // One step at the start and one in each of two frames: a disabled component's routine still
    // runs.
    EXPECT_EQ(steps, 3);
    host->gameObject()->SetActive(false);
    Frames(2);
    EXPECT_EQ(steps, 3);
    int more = 0;
    // The handle tests false and the counter stays 0. Calling Forever therefore runs none of its
    // body by itself; only a successful start does.
    EXPECT_FALSE(host->StartRoutine(Forever(more)));
    EXPECT_EQ(more, 0);
    EXPECT_TRUE(m_log.Contains(
        LogType::Error, "Routine couldn't be started because the game object 'host' is inactive"));
}

// The handle is passed by pointer because it does not exist yet: the first part runs inside
// StartRoutine, before the caller can store the result. The first wait puts the stop after that
// assignment.
Routine StopsItself(Host* host, RoutineHandle* self, bool* after) {
    co_await NextFrame{};
    // The routine is running while it is stopped, so control comes back here and reaches the next
    // wait, where it ends.
    host->StopRoutine(*self);
    co_await NextFrame{};
    *after = true;
}

TEST_F(RoutineTest, RoutineThatStopsItselfEndsAtItsNextWait) {
    RoutineHandle self;
    bool after = false;
    self = host->StartRoutine(StopsItself(host, &self, &after));
    Frames(3);
    EXPECT_FALSE(after);
    EXPECT_FALSE(self.isRunning());
}

Routine Throws() {
    // After this wait the exception is thrown while a frame runs, not inside StartRoutine.
    co_await NextFrame{};
    throw std::runtime_error("script went wrong");
}

Routine CallsThrower(bool* after) {
    co_await Throws();
    *after = true;
}

TEST_F(RoutineTest, FailureInNestedRoutineEndsTheChainAndIsLogged) {
    bool after = false;
    RoutineHandle h = host->StartRoutine(CallsThrower(&after));
    Frames(2);
    // The exception passes from the inner routine to the one awaiting it, so the line after the
    // await is not reached. It ends up in the log and does not escape from Frames.
    EXPECT_FALSE(after);
    EXPECT_FALSE(h.isRunning());
    EXPECT_TRUE(m_log.Contains(LogType::Exception, "routine failed: script went wrong"));
}

}  // namespace
