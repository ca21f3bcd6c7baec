#pragma once

#include <cstdint>

namespace engine {

/// Frame time, written by the frame loop at the start of each frame. Seconds throughout.
/// Main thread.
class Time {
public:
    /// Scaled seconds of the current frame (0 inside the first frame).
    static float deltaTime();
    static float unscaledDeltaTime();
    /// Scaled seconds since the loop started, as of the current frame.
    static float time();
    static double timeAsDouble();
    static float unscaledTime();
    /// Scaled seconds of one fixed (physics) step; inside a fixed step, deltaTime() is this.
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    /// Real seconds since start-up, read from the clock at each call.
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static int frameCount();
    static float timeScale();
    /// Negative values are refused; 0 pauses scaled time.
    static void SetTimeScale(float scale);
    /// A frame never advances scaled time by more than this (seconds).
    static float maximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);
};

}  // namespace engine
