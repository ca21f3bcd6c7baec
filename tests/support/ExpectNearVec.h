#pragma once

#include <gtest/gtest.h>
#include <glm/glm.hpp>

namespace testsupport {

/// Each component of actual within eps of expected's.
inline void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float eps = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

}  // namespace testsupport
