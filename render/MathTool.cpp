/*
 * Stateless helpers for orbit positions, smoothing, digits, bits and 2D segments. The smoothing
 * functions all end in engine::SmoothDamp and keep their progress in the caller's velocity, which
 * must be passed back unchanged on the next call.
 */
#include "render/MathTool.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/SmoothDamp.h"
#include "engine/loop/Time.h"

// Angles are in degrees and k is roughly pi / 180. Yaw 0 points along +z and yaw 90 along +x, so
// (90, 0, 10) gives about (10, 0, 0); positive pitch raises y.
glm::vec3 MathTool::BuildPosByYawPitchDis(float yaw, float pitch, float dis) {
    constexpr float k = 0.017453f;
    return {std::cos(pitch * k) * dis * std::sin(yaw * k), std::sin(pitch * k) * dis,
            std::cos(yaw * k) * std::cos(pitch * k) * dis};
}

float MathTool::SafeSmoothDamp(float current, float target, float& velocity, float smoothTime) {
    // Unscaled time keeps the smoothing running while the game is slowed or paused through its
    // time scale.
    return SafeSmoothDamp(current, target, velocity, smoothTime, engine::Time::unscaledDeltaTime());
}

float MathTool::SafeSmoothDamp(float current, float target, float& velocity, float smoothTime,
                               float deltaTime) {
    return engine::SmoothDamp(current, target, velocity, smoothTime, deltaTime);
}

float MathTool::DeltaAngle(float current, float target) {
    // fmod leaves a value between -360 and 360, so one correction is enough: from 350 to 10 gives
    // -340, then +20. Exactly 180 or -180 keeps its sign.
    float delta = std::fmod(target - current, 360.0f);
    if (delta > 180.0f) {
        delta -= 360.0f;
    } else if (delta < -180.0f) {
        delta += 360.0f;
    }
    return delta;
}

float MathTool::SafeSmoothDampAngle(float current, float target, float& velocity,
                                    float smoothTime) {
    return SafeSmoothDampAngle(current, target, velocity, smoothTime,
                               engine::Time::unscaledDeltaTime());
}

float MathTool::SafeSmoothDampAngle(float current, float target, float& velocity, float smoothTime,
                                    float deltaTime) {
    // Restates the target next to current so the short way is taken: from 350 to 10 it aims at
    // 370. The result is not wrapped back into 0 to 360.
    return SafeSmoothDamp(current, current + DeltaAngle(current, target), velocity, smoothTime,
                          deltaTime);
}

glm::vec3 MathTool::SafeSmoothDampVec3(const glm::vec3& current, const glm::vec3& target,
                                       glm::vec3& velocity, float smoothTime) {
    const float dt = engine::Time::unscaledDeltaTime();
    return {SafeSmoothDamp(current.x, target.x, velocity.x, smoothTime, dt),
            SafeSmoothDamp(current.y, target.y, velocity.y, smoothTime, dt),
            SafeSmoothDamp(current.z, target.z, velocity.z, smoothTime, dt)};
}

int MathTool::GetDecimalBitValue(int value, int index) {
    // A 32-bit number has ten decimal places; 10^index past them (or below the units) would
    // divide by zero or overflow.
    if (index < 0 || index > 9) {
        return 0;
    }
    int divisor = 1;
    for (int i = 0; i < index; ++i) {
        divisor *= 10;
    }
    // For 4725 and index 2: 4725 / 100 = 47, and 47 % 10 = 7. A negative value gives a negative
    // digit, here -7.
    return (value / divisor) % 10;
}

int MathTool::GetBinaryBitIndex(int value) {
    if (value == 0) {
        return -1;
    }
    // Finds the lowest set bit: 12 is binary 1100 and gives 2. The cast is needed because
    // countr_zero takes only unsigned types.
    return std::countr_zero(static_cast<uint32_t>(value));
}

bool MathTool::SegmentIntersect2D(const glm::vec2& aa, const glm::vec2& bb, const glm::vec2& cc,
                                  const glm::vec2& dd) {
    // The cross product of the two directions, zero when they are parallel. Segments on the same
    // line therefore count as not crossing, even where they overlap.
    const float denominator = (dd.y - cc.y) * (bb.x - aa.x) - (dd.x - cc.x) * (bb.y - aa.y);
    if (std::abs(denominator) <= 1.4e-45f) {
        return false;
    }
    // ua and ub are how far along each segment the lines meet, with touching ends included. For
    // (0, 0)-(4, 4) and (0, 4)-(4, 0) the denominator is -32 and both come to -16 / -32 = 0.5.
    const float ua = ((dd.x - cc.x) * (aa.y - cc.y) - (dd.y - cc.y) * (aa.x - cc.x)) / denominator;
    const float ub = ((bb.x - aa.x) * (aa.y - cc.y) - (bb.y - aa.y) * (aa.x - cc.x)) / denominator;
    return ua >= 0.0f && ua <= 1.0f && ub >= 0.0f && ub <= 1.0f;
}
