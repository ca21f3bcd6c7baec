/*
 * Checks small rendering helpers in two groups: pure math functions called with fixed inputs, and
 * components running inside a live engine::Runtime. The math tests need no engine at all. The
 * fixture tests build game objects, change them and then read the outcome, with a Frame() in
 * between where the component does its work in the frame loop. The yaw turner of
 * SpinWithMouseCamera is static state, so the test that installs one also clears it.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/loop/Runtime.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/PointerEventData.h"

#include "render/Layer.h"
#include "render/LineRenderSetting.h"
#include "render/MathTool.h"
#include "render/SpinWithMouseCamera.h"
#include "tests/support/LogCapture.h"

namespace {

// Index 0 is the ones place, and the digit keeps the sign of the value: -12345 at index 1 gives
// -4. Index 9 is the highest place a 32-bit int can fill; an index beyond the number's digits or
// below 0 gives 0.
TEST(MathTool, DecimalDigitsIncludingPlacesANumberDoesNotHave) {
    struct Case {
        int value;
        int index;
        int digit;
    };
    const Case cases[] = {
        {12345, 0, 5},       {12345, 4, 1},      {12345, 5, 0},
        {-12345, 1, -4},     {2147483647, 9, 2}, {12345, 10, 0},
        {12345, 1000000, 0}, {12345, -1, 0},     {12345, std::numeric_limits<int>::min(), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MathTool::GetDecimalBitValue(c.value, c.index), c.digit)
            << c.value << " at " << c.index;
    }
}

// The result counts from 0: 12 is 1100 in binary, so its lowest set bit is 2. Zero has no set bit
// and gives -1, while the smallest int has just its sign bit, 31.
TEST(MathTool, LowestSetBit) {
    EXPECT_EQ(MathTool::GetBinaryBitIndex(0), -1);
    EXPECT_EQ(MathTool::GetBinaryBitIndex(1), 0);
    EXPECT_EQ(MathTool::GetBinaryBitIndex(12), 2);
    EXPECT_EQ(MathTool::GetBinaryBitIndex(std::numeric_limits<int>::min()), 31);
}

TEST(MathTool, SegmentsCrossOnlyWithinBothSpans) {
    EXPECT_TRUE(MathTool::SegmentIntersect2D({0, 0}, {2, 2}, {0, 2}, {2, 0}));
    // The lines would meet at (1.5, 1.5), but the first segment ends at (1, 1), so this is no
    // crossing.
    EXPECT_FALSE(MathTool::SegmentIntersect2D({0, 0}, {1, 1}, {0, 3}, {3, 0}));
    EXPECT_FALSE(MathTool::SegmentIntersect2D({0, 0}, {2, 0}, {0, 1}, {2, 1}));  // parallel
    EXPECT_TRUE(MathTool::SegmentIntersect2D({0, 0}, {2, 0}, {2, 0}, {2, 5}));   // touching
}

TEST(MathTool, SmoothingStopsOnTheTargetAndTakesTheShortWayRound) {
    float velocity = 0.0f;
    float value = 0.0f;
    // 200 steps of 1/30 s make about 6.7 s, over twenty smooth times of 0.3 s, which is ample to
    // settle. Checking at each step catches an overshoot that later swings back.
    for (int i = 0; i < 200; ++i) {
        value = MathTool::SafeSmoothDamp(value, 10.0f, velocity, 0.3f, 1.0f / 30.0f);
        ASSERT_LE(value, 10.0f);
    }
    EXPECT_NEAR(value, 10.0f, 1e-3f);
    // The velocity is handed back in on each step, so it is zeroed before an unrelated smoothing
    // starts.
    velocity = 0.0f;
    const float angle = MathTool::SafeSmoothDampAngle(350.0f, 10.0f, velocity, 0.1f, 1.0f / 30.0f);
    EXPECT_GT(angle, 350.0f);  // up through 360, not down
    velocity = 0.0f;
    // A smooth time of 0 is taken as 0.0001 s: there in one frame, to within rounding.
    EXPECT_NEAR(MathTool::SafeSmoothDamp(0.0f, 1.0f, velocity, 0.0f, 0.1f), 1.0f, 1e-5f);
    // Yaw 0 and pitch 0 put the whole distance on +z; pitch 90 moves it to +y.
    const glm::vec3 offset = MathTool::BuildPosByYawPitchDis(0.0f, 0.0f, 5.0f);
    EXPECT_NEAR(offset.z, 5.0f, 1e-4f);
    EXPECT_NEAR(MathTool::BuildPosByYawPitchDis(0.0f, 90.0f, 5.0f).y, 5.0f, 1e-3f);
}

class RenderExtrasTest : public ::testing::Test {
protected:
    void Frame() { m_runtime.Tick(); }
    // Declared before the runtime, so it is destroyed after it and still captures during shutdown.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
};

TEST_F(RenderExtrasTest, SetAllLayerKeepsPlayerWidgetsOnThePlayerLayer) {
    engine::GameObject* root = engine::GameObject::Create("Player");
    engine::GameObject* widget = engine::GameObject::Create("Widget");
    widget->SetTag(Layer::kPlayerWidgetTag);
    widget->transform()->SetParent(root->transform());
    engine::GameObject* body = engine::GameObject::Create("Body");
    body->transform()->SetParent(widget->transform());
    // sPlayer is not applied literally: untagged objects get sUnit and the tagged widget gets
    // sPlayer. The tag is not inherited, so the body below the widget gets sUnit too.
    Layer::SetAllLayer(root->transform(), Layer::sPlayer);
    EXPECT_EQ(root->layer(), Layer::sUnit);
    EXPECT_EQ(widget->layer(), Layer::sPlayer);
    EXPECT_EQ(body->layer(), Layer::sUnit);
    Layer::SetAllLayer(root->transform(), Layer::sTopCam);
    EXPECT_EQ(body->layer(), Layer::sTopCam);
    Layer::SetAllLayer(nullptr, Layer::sTopCam);
}

TEST_F(RenderExtrasTest, ALineShowsBetweenNearActiveEnds) {
    engine::GameObject* a = engine::GameObject::Create("A");
    engine::GameObject* b = engine::GameObject::Create("B");
    b->transform()->SetPosition({3, 0, 0});
    engine::GameObject* lineObject = engine::GameObject::Create("Line");
    engine::GameObject* child = engine::GameObject::Create("Renderer");
    child->transform()->SetParent(lineObject->transform());
    // The renderer must exist before the setting is added, because the setting has already looked
    // for it below its node when AddComponent returns.
    auto* line = child->AddComponent<engine::LineRenderer>();
    auto* setting = lineObject->AddComponent<LineRenderSetting>();
    ASSERT_EQ(setting->render(), line);
    setting->SetFrom(a->transform());
    setting->SetTo(b->transform());
    Frame();
    EXPECT_TRUE(line->enabled());
    EXPECT_EQ(line->GetPosition(1), glm::vec3(3, 0, 0));
    // The limit on length is inclusive: 51 apart hides the line and 50 still shows it.
    b->transform()->SetPosition({51, 0, 0});
    Frame();
    EXPECT_FALSE(line->enabled());
    b->transform()->SetPosition({50, 0, 0});
    Frame();
    EXPECT_TRUE(line->enabled());
    a->SetActive(false);
    Frame();
    EXPECT_FALSE(line->enabled());
    a->SetActive(true);
    engine::Destroy(b);
    Frame();
    // The second frame makes sure the setting has run with b gone, at whatever point of the first
    // frame it is removed.
    Frame();
    EXPECT_FALSE(line->enabled());
    setting->Show();
    EXPECT_TRUE(line->enabled());
    setting->Hide();
    EXPECT_FALSE(line->enabled());
    // Without a line renderer the component turns itself off.
    auto* lonely = engine::GameObject::Create("Lonely")->AddComponent<LineRenderSetting>();
    EXPECT_FALSE(lonely->enabled());
}

TEST_F(RenderExtrasTest, DraggingTurnsTheAttachedUnitsCameraYaw) {
    auto* spin = engine::GameObject::Create("Drag")->AddComponent<SpinWithMouseCamera>();
    engine::PointerEventData drag;
    drag.delta = {40.0f, 7.0f};
    spin->OnDrag(drag);  // no camera owner: nothing to turn
    float yaw = 120.0f;
    SpinWithMouseCamera::SetYawTurner([&yaw](float degrees) {
        yaw += degrees;
        return true;
    });
    spin->speed = 2.0f;
    spin->OnDrag(drag);
    // The turner receives speed * 0.5 * delta.x, here 2 * 0.5 * 40 = 40, so yaw ends at 160. The
    // vertical 7 plays no part.
    EXPECT_FLOAT_EQ(yaw, 120.0f + 2.0f * 0.5f * 40.0f);
    // The lambda refers to the local yaw, so it must not stay installed after this test returns.
    SpinWithMouseCamera::SetYawTurner(nullptr);
}

}  // namespace
