#pragma once

#include <cstdint>

/// How a motion competes with others: a value, copied.
struct MotionBase {
    /// Higher wins.
    int32_t priority = 0;
    /// Normalized time the motion must have played before a motion of equal or lower
    /// priority may replace it; also where floating, falling and the fall back to idle go on.
    float exitTime = 0.0f;
    /// Normalized time the motion must have played before the unit may be turned.
    float faceExitTime = 0.0f;
    /// Two motions of the same non-zero group replace each other at any time.
    int32_t rePlayGroup = 0;
    /// Return to the default idle motion once played to exitTime with nothing pending.
    bool fallbackIdle = false;

    friend bool operator==(const MotionBase&, const MotionBase&) = default;
};
