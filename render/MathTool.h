#pragma once

#include <cstdint>

#include <glm/glm.hpp>

/// Small numeric helpers shared by the world and its scripts. Smoothing runs over the
/// unscaled frame time unless a time step is given.
class MathTool {
public:
    /// The camera's offset from what it looks at: yaw 0 puts it on the +z side, positive
    /// pitch raises it (degrees).
    static glm::vec3 BuildPosByYawPitchDis(float yaw, float pitch, float dis);

    /// Critically damped smoothing toward target with smooth time (at least 0.0001 s) and no
    /// speed limit; velocity is carried between calls. Never passes the target.
    static float SafeSmoothDamp(float current, float target, float& velocity, float smoothTime);
    static float SafeSmoothDamp(float current, float target, float& velocity, float smoothTime,
                                float deltaTime);
    /// The same for angles in degrees, the shorter way round.
    static float SafeSmoothDampAngle(float current, float target, float& velocity,
                                     float smoothTime);
    static float SafeSmoothDampAngle(float current, float target, float& velocity, float smoothTime,
                                     float deltaTime);
    static glm::vec3 SafeSmoothDampVec3(const glm::vec3& current, const glm::vec3& target,
                                        glm::vec3& velocity, float smoothTime);

    /// The decimal digit of value at index (0 = units), with the sign of value; 0 for a
    /// position a 32-bit number does not have (below 0 or above 9).
    static int GetDecimalBitValue(int value, int index);
    /// The lowest set bit's number (0 to 31), or -1 for 0.
    static int GetBinaryBitIndex(int value);
    /// Whether the segments aa-bb and cc-dd cross; parallel segments never do.
    static bool SegmentIntersect2D(const glm::vec2& aa, const glm::vec2& bb, const glm::vec2& cc,
                                   const glm::vec2& dd);
    /// target - current wrapped into [-180, 180].
    static float DeltaAngle(float current, float target);
};
