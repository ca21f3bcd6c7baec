/*
 * Checks the conversions from world and screen positions to UI units, which are screen pixels
 * multiplied by ScreenTool's scale factor. The first fixture supplies a running engine and cameras
 * for projection and culling. The second derives from it, fixes the screen at 2560 by 1440 and
 * lays out rectangles directly in pixels. Tests that scale set the factor to 0.5, which gives a UI
 * of 1280 by 720.
 */
#include <memory>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

#include "tests/support/LogCapture.h"
#include "util/ScreenTool.h"

using engine::Camera;
using engine::GameObject;
using engine::Screen;

namespace {

class ScreenToolTest : public ::testing::Test {
protected:
    // Euler angles are in degrees. The caller gets a plain pointer to a component that belongs to
    // the new game object.
    Camera* MakeCamera(const glm::vec3& position, const glm::vec3& euler) {
        GameObject* go = GameObject::Create("Camera");
        go->transform()->SetPosition(position);
        go->transform()->SetEulerAngles(euler);
        return go->AddComponent<Camera>();
    }

    // Declared before the runtime, so it is built first and still exists while the runtime is torn
    // down.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
};

TEST_F(ScreenToolTest, ScaleSizesFollowScreenAndScaleFactor) {
    EXPECT_FLOAT_EQ(ScreenTool::scaleWidth(), 1280.0f);
    EXPECT_FLOAT_EQ(ScreenTool::scaleHeight(), 720.0f);
    Screen::SetResolution(2560, 1440);
    // scaleFactor() gives access to the stored value, so assigning to the call changes it for
    // later conversions. Doubling the screen and halving the factor leaves the UI size the same:
    // 2560 * 0.5 = 1280.
    ScreenTool::scaleFactor() = 0.5f;
    EXPECT_FLOAT_EQ(ScreenTool::scaleWidth(), 1280.0f);
    EXPECT_FLOAT_EQ(ScreenTool::scaleHeight(), 720.0f);
}

// The null camera wins over culling: the result is the origin, not the far-off position used for
// culled points.
TEST_F(ScreenToolTest, NullCameraGivesOrigin) {
    const glm::vec2 pos = ScreenTool::WorldToScreenPos({1, 2, 3}, nullptr, true);
    EXPECT_EQ(pos, glm::vec2(0.0f));
}

TEST_F(ScreenToolTest, PointInFrontIsTheScreenPointInUiUnits) {
    Screen::SetResolution(2560, 1440);
    ScreenTool::scaleFactor() = 0.5f;
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    const glm::vec3 world{2, -1, 10};
    const glm::vec3 screen = cam->WorldToScreenPoint(world);
    // The point is 10 ahead of the camera, so culling must make no difference.
    for (bool cullBack : {false, true}) {
        const glm::vec2 pos = ScreenTool::WorldToScreenPos(world, cam, cullBack);
        EXPECT_FLOAT_EQ(pos.x, screen.x * 0.5f);
        EXPECT_FLOAT_EQ(pos.y, screen.y * 0.5f);
    }
    // The screen centre lands on half the UI size.
    const glm::vec2 centre = ScreenTool::WorldToScreenPos({0, 0, 10}, cam, true);
    // 2560 / 2 * 0.5 = 640 across and 1440 / 2 * 0.5 = 360 up.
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
    // 0.004 and 0.006 sit on either side of the plane at 0.005. A sideways offset adds equally to
    // both squared distances, so it never changes the outcome: 5 to the side at 0 ahead is still
    // culled, and 2 to the side at 0.006 is not.
    const Case cases[] = {
        {10.0f, 0.0f, false}, {-10.0f, 3.0f, true},  {0.0f, 5.0f, true},    {0.0f, 0.0f, true},
        {0.004f, 0.0f, true}, {0.006f, 0.0f, false}, {0.006f, 2.0f, false},
    };
    // Moved off the origin and turned by 90 degrees, so a test against the world's axes instead of
    // the camera's would fail.
    Camera* cam = MakeCamera({5, 1, -2}, {0, 90, 0});
    const engine::Transform* t = cam->transform();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ahead " << c.ahead << " sideways " << c.sideways);
        const glm::vec3 world = t->position() + t->forward() * c.ahead + t->right() * c.sideways;
        const glm::vec2 culled = ScreenTool::WorldToScreenPos(world, cam, true);
        const glm::vec3 screen = cam->WorldToScreenPoint(world);
        if (c.culled) {
            // This fixed position marks a culled point.
            EXPECT_EQ(culled, glm::vec2(99999.0f, 99999.0f));
        } else {
            // The expected value is the unscaled screen point, so this test relies on a scale
            // factor of 1 on entry.
            EXPECT_EQ(culled, glm::vec2(screen.x, screen.y));
        }
        // Without culling a point behind is projected like any other.
        EXPECT_EQ(ScreenTool::WorldToScreenPos(world, cam, false), glm::vec2(screen.x, screen.y));
    }
}

}  // namespace

namespace {

// Overlay rectangles (no UI camera): world coordinates are screen pixels.
class ScreenToolRectTest : public ScreenToolTest {
protected:
    // The base class, and with it the runtime, is fully built before this sets the resolution.
    ScreenToolRectTest() { Screen::SetResolution(2560, 1440); }
    // Both anchors sit at the parent's lower left corner, so the size delta is the whole size and
    // the position is measured from that corner, in pixels.
    static engine::RectTransform* Rect(glm::vec2 center, glm::vec2 size,
                                       engine::RectTransform* parent = nullptr) {
        engine::RectTransform* rt = engine::RectTransform::Create("rect", parent);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(center);
        return rt;
    }
};

TEST_F(ScreenToolRectTest, CentreAndLeftBottomForms) {
    ScreenTool::scaleFactor() = 0.5f;
    EXPECT_FLOAT_EQ(ScreenTool::scaleWidth(), 1280.0f);
    // 1280 * 0.5 = 640 is half the UI width, so measured from the centre it becomes 0.
    const glm::vec2 centre = ScreenTool::ToTopUguiCenterPosByPoint({1280.0f, 720.0f});
    EXPECT_FLOAT_EQ(centre.x, 0.0f);
    EXPECT_FLOAT_EQ(centre.y, 0.0f);

    engine::RectTransform* middle = Rect({1280.0f, 720.0f}, {200.0f, 100.0f});
    // With true the position is a fraction of the UI size: 640 / 1280 = 0.5.
    const glm::vec2 relative = ScreenTool::ToTopUguiLeftBottomPos(middle, true);
    EXPECT_NEAR(relative.x, 0.5f, 1e-4f);
    EXPECT_NEAR(relative.y, 0.5f, 1e-4f);
    // The size of 200 by 100 pixels becomes 100 by 50 units. The corner lies half of that below
    // and left of the centre, at -50 and -25.
    const engine::Rect r = ScreenTool::ToTopUguiCenterRect(middle);
    EXPECT_NEAR(r.x, -50.0f, 1e-3f);
    EXPECT_NEAR(r.y, -25.0f, 1e-3f);
    EXPECT_NEAR(r.width, 100.0f, 1e-3f);
    EXPECT_NEAR(r.height, 50.0f, 1e-3f);
    // With false the values are in UI units from the lower left corner: x is 640 - 50 = 590, and w
    // holds the height.
    const glm::vec4 v = ScreenTool::ToTopUguiLeftBottomVec4(middle, false);
    EXPECT_NEAR(v.x, 590.0f, 1e-3f);
    EXPECT_NEAR(v.w, 50.0f, 1e-3f);
}

// The arguments after the position are the world's centre and its size on the ground, x and z. The
// height is ignored: the 5 in the first point has no effect. For the second, (60 - 10) / 100 * 300
// = 150.
TEST_F(ScreenToolRectTest, SmallMapPositions) {
    engine::RectTransform* map = Rect({0, 0}, {300.0f, 200.0f});
    const glm::vec2 origin =
        ScreenTool::ToSmallMapUguiPos({10.0f, 5.0f, 20.0f}, {10.0f, 20.0f}, {100.0f, 50.0f}, map);
    EXPECT_FLOAT_EQ(origin.x, 0.0f);
    EXPECT_FLOAT_EQ(origin.y, 0.0f);
    const glm::vec2 east =
        ScreenTool::ToSmallMapUguiPos({60.0f, 0.0f, 20.0f}, {10.0f, 20.0f}, {100.0f, 50.0f}, map);
    EXPECT_FLOAT_EQ(east.x, 150.0f) << "half the world's width is half the map's";
}

TEST_F(ScreenToolRectTest, BoundsLeaveInactiveChildrenOut) {
    engine::RectTransform* parent = Rect({0, 0}, {10.0f, 10.0f});
    Rect({50.0f, 0.0f}, {20.0f, 20.0f}, parent);
    engine::RectTransform* hidden = Rect({500.0f, 0.0f}, {20.0f, 20.0f}, parent);
    hidden->gameObject()->SetActive(false);
    // Only the visible child counts, with its width of 20. Including the parent's own rectangle
    // would stretch the box to 60, and the hidden child would stretch it much further.
    const Bounds b = ScreenTool::CalculateRelativeRectTransformBounds(parent->transform());
    EXPECT_NEAR(b.size.x, 20.0f, 1e-3f);
    EXPECT_NEAR(b.size.y, 20.0f, 1e-3f);
    // A rectangle without children has bounds of zero size, since its own area is left out.
    const Bounds none =
        ScreenTool::CalculateRelativeRectTransformBounds(Rect({0, 0}, {1, 1})->transform());
    EXPECT_EQ(none.size, glm::vec3(0.0f));
}

}  // namespace
