#include "engine/core/Conventions.h"

#include <cmath>

namespace engine {
namespace {

float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) {
        d += 360.0f;
    }
    // fmod of a tiny negative can round up to exactly 360
    return d >= 360.0f ? 0.0f : d;
}

}  // namespace

glm::quat EulerToQuat(const glm::vec3& degrees) {
    const glm::vec3 r = glm::radians(degrees);
    return glm::angleAxis(r.y, kUp) * glm::angleAxis(r.x, kRight) * glm::angleAxis(r.z, kForward);
}

glm::vec3 QuatToEuler(const glm::quat& rotation) {
    const glm::quat q = glm::normalize(rotation);
    const glm::vec3 f = q * kForward;
    const glm::vec3 r = q * kRight;
    const glm::vec3 u = q * kUp;
    const float sinPitch = glm::clamp(-f.y, -1.0f, 1.0f);
    const float pitch = std::asin(sinPitch);
    float yaw;
    float roll;
    if (std::abs(sinPitch) > 0.99999f) {
        // Looking straight up or down: yaw and roll share one axis; put it all in yaw.
        roll = 0.0f;
        yaw = std::atan2(-r.z, r.x);
    } else {
        yaw = std::atan2(f.x, f.z);
        roll = std::atan2(r.y, u.y);
    }
    return {Wrap360(glm::degrees(pitch)), Wrap360(glm::degrees(yaw)), Wrap360(glm::degrees(roll))};
}

float YawOf(const glm::quat& rotation) {
    const glm::vec3 f = rotation * kForward;
    return Wrap360(glm::degrees(std::atan2(f.x, f.z)));
}

glm::quat YawRotation(float degrees) {
    return glm::angleAxis(glm::radians(degrees), kUp);
}

}  // namespace engine
