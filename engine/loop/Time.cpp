/*
 * Answers the static time queries from the FrameTime of the runtime current on the calling thread,
 * which the frame loop fills in; the realtime pair reads the clock instead.
 */
#include "engine/loop/Time.h"

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"

namespace engine {
namespace {

// Outside any runtime (tools, tests of one class) the thread's own, never advanced.
FrameTime& T() {
    Runtime* rt = Runtime::Current();
    return rt != nullptr ? rt->frameTime() : StateStore::Current().Get<FrameTime>();
}

}  // namespace

float Time::deltaTime() {
    const FrameTime& t = T();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::unscaledDeltaTime() {
    return T().unscaledDeltaTime;
}
float Time::time() {
    return static_cast<float>(T().time);
}
double Time::timeAsDouble() {
    return T().time;
}
float Time::unscaledTime() {
    return static_cast<float>(T().unscaledTime);
}
float Time::fixedDeltaTime() {
    return T().fixedDeltaTime;
}

void Time::SetFixedDeltaTime(float seconds) {
    // Negated so that NaN, which fails the comparison, is refused too. A step of 0 would never use
    // up the accumulator.
    ENGINE_FAIL_IF(!(seconds > 0.0f), , "fixedDeltaTime must be above 0, not {}", seconds);
    // RunFixedSteps copies the step before its loop, so a change made inside a fixed step shows in
    // deltaTime() at once but alters the stepping from the next frame.
    T().fixedDeltaTime = seconds;
}

double Time::realtimeSinceStartupAsDouble() {
    Runtime* rt = Runtime::Current();
    return rt != nullptr ? rt->clock().Now() : 0.0;
}
float Time::realtimeSinceStartup() {
    return static_cast<float>(realtimeSinceStartupAsDouble());
}
int Time::frameCount() {
    return T().frameCount;
}
float Time::timeScale() {
    return T().timeScale;
}

void Time::SetTimeScale(float scale) {
    ENGINE_FAIL_IF(!(scale >= 0.0f), , "timeScale must be 0 or more, not {}", scale);
    T().timeScale = scale;
}

float Time::maximumDeltaTime() {
    return T().maximumDeltaTime;
}

void Time::SetMaximumDeltaTime(float seconds) {
    ENGINE_FAIL_IF(!(seconds > 0.0f), , "maximumDeltaTime must be above 0, not {}", seconds);
    T().maximumDeltaTime = seconds;
}

}  // namespace engine
