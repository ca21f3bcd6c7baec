#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/AnimatorController.h"
#include "engine/loop/Runtime.h"

#include "tests/support/LogCapture.h"
#include "world/Unit.h"

namespace worldtest {

/// The motions' clips: every built-in motion, plus "Base Layer.Long" (6 s, one play), each
/// entered from any state when "index" holds its full path hash, over 0.1 s.
std::string MotionControllerJson();
std::shared_ptr<engine::AnimatorController> MotionController();

/// A runtime at 30 frames a second on the simulated clock, for one test of units.
class UnitTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 30.0f;

    UnitTest();
    ~UnitTest() override;

    /// The floor with its obstacle (tests/support/NavTestMesh.h) as the world's mesh.
    void AddMesh();
    /// A unit with a capsule body (radius 0.3, height 2); with an animator playing the
    /// motion controller unless bare.
    Unit* MakeUnit(const std::string& name, const glm::vec3& at, bool bare = false);
    void Frames(int n);
    /// Frames until done() or the limit; true when done() held.
    template <class F>
    bool FramesUntil(int limit, F done) {
        for (int i = 0; i < limit; ++i) {
            if (done()) {
                return true;
            }
            Frames(1);
        }
        return done();
    }

    testsupport::LogCapture m_log;
    std::unique_ptr<engine::Runtime> m_runtime;
    std::shared_ptr<engine::AnimatorController> m_controller;
};

}  // namespace worldtest
