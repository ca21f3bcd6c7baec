#pragma once

// Spatial conventions every subsystem shares: y is up, z is forward, x is right; angles
// are degrees; yaw turns about the vertical axis, positive from forward towards right.
// Euler angles apply roll (z), then pitch (x), then yaw (y).

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

inline constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr glm::vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr glm::vec3 kRight{1.0f, 0.0f, 0.0f};

/// Rotation from Euler angles in degrees (x pitch, y yaw, z roll).
glm::quat EulerToQuat(const glm::vec3& degrees);
/// Euler angles in degrees, each in [0, 360), of a rotation.
glm::vec3 QuatToEuler(const glm::quat& rotation);
/// Yaw in degrees, in [0, 360), of a rotation's forward direction.
float YawOf(const glm::quat& rotation);
/// Rotation about the vertical axis.
glm::quat YawRotation(float degrees);

}  // namespace engine
