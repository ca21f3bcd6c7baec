#include <memory>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"

#include "tests/support/LogCapture.h"
#include "util/ScreenTool.h"

using engine::Camera;
using engine::GameObject;
using engine::Screen;

namespace {

class ScreenToolTest : public ::testing::Test {
protected:
    ScreenToolTest() { ScreenTool::scaleFactor = 1.0f; }
    ~ScreenToolTest() override { ScreenTool::scaleFactor = 1.0f; }

    Camera* MakeCamera(const glm::vec3& position, const glm::vec3& euler) {
        GameObject* go = GameObject::Create("Camera");
        go->transform()->SetPosition(position);
        go->transform()->SetEulerAngles(euler);
        return go->AddComponent<Camera>();
    }

    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
};

TEST_F(ScreenToolTest, ScaleSizesFollowScreenAndScaleFactor) {
    EXPECT_FLOAT_EQ(ScreenTool::scaleWidth(), 1280.0f);
    EXPECT_FLOAT_EQ(ScreenTool::scaleHeight(), 720.0f);
    Screen::SetResolution(2560, 1440);
    ScreenTool::scaleFactor = 0.5f;
    EXPECT_FLOAT_EQ(ScreenTool::scaleWidth(), 1280.0f);
    EXPECT_FLOAT_EQ(ScreenTool::scaleHeight(), 720.0f);
}

TEST_F(ScreenToolTest, NullCameraGivesOrigin) {
    const glm::vec2 pos = ScreenTool::WorldToScreenPos({1, 2, 3}, nullptr, true);
    EXPECT_EQ(pos, glm::vec2(0.0f));
}

TEST_F(ScreenToolTest, PointInFrontIsTheScreenPointInUiUnits) {
    Screen::SetResolution(2560, 1440);
    ScreenTool::scaleFactor = 0.5f;
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    const glm::vec3 world{2, -1, 10};
    const glm::vec3 screen = cam->WorldToScreenPoint(world);
    for (bool cullBack : {false, true}) {
        const glm::vec2 pos = ScreenTool::WorldToScreenPos(world, cam, cullBack);
        EXPECT_FLOAT_EQ(pos.x, screen.x * 0.5f);
        EXPECT_FLOAT_EQ(pos.y, screen.y * 0.5f);
    }
    // The screen centre lands on half the UI size.
    const glm::vec2 centre = ScreenTool::WorldToScreenPos({0, 0, 10}, cam, true);
    EXPECT_NEAR(centre.x, 640.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 360.0f, 1e-3f);
}

// In front means nearer to the point 0.01 ahead of the camera than to the camera: the
// dividing plane lies 0.005 ahead, so a point in the camera's own plane counts as behind.
TEST_F(ScreenToolTest, CullBackUsesThePlaneJustAheadOfTheCamera) {
    struct Case {
        float ahead;     // along the camera's forward axis
        float sideways;  // along its right axis
        bool culled;
    };
    const Case cases[] = {
        {10.0f, 0.0f, false}, {-10.0f, 3.0f, true},  {0.0f, 5.0f, true},    {0.0f, 0.0f, true},
        {0.004f, 0.0f, true}, {0.006f, 0.0f, false}, {0.006f, 2.0f, false},
    };
    Camera* cam = MakeCamera({5, 1, -2}, {0, 90, 0});
    const engine::Transform* t = cam->transform();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ahead " << c.ahead << " sideways " << c.sideways);
        const glm::vec3 world = t->position() + t->forward() * c.ahead + t->right() * c.sideways;
        const glm::vec2 culled = ScreenTool::WorldToScreenPos(world, cam, true);
        const glm::vec3 screen = cam->WorldToScreenPoint(world);
        if (c.culled) {
            EXPECT_EQ(culled, glm::vec2(99999.0f, 99999.0f));
        } else {
            EXPECT_EQ(culled, glm::vec2(screen.x, screen.y));
        }
        // Without culling a point behind is projected like any other.
        EXPECT_EQ(ScreenTool::WorldToScreenPos(world, cam, false), glm::vec2(screen.x, screen.y));
    }
}

}  // namespace
