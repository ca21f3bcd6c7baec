/*
 * Checks how a painting pad turns the movement of its pointer into brush stamps on a texture. A
 * test moves the pointer object or taps the screen and steps frames; the painter cuts the movement
 * into queued points and stamps a limited number of them per frame. The results are read from the
 * queue while points wait there, and from the texture's alpha once they are drawn. A smoothing
 * rate of 0 holds back the drawing so that the queue can be inspected.
 */
#include <cmath>
#include <vector>

#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/input/Input.h"
#include "engine/render/Shader.h"

#include "tests/ui/CanvasFixture.h"
#include "ui/widgets/UIPainter.h"
#include "util/ScreenTool.h"

namespace {

/// A painting pad over the whole canvas (1280 × 720) with a 20-unit brush, at 30 frames a
/// second; the paint texture is a quarter of the screen's size.
class UIPainterTest : public canvastest::CanvasTest {
protected:
    UIPainterTest() {
        engine::Application::SetTargetFrameRate(30);
        Frames(1);  // the canvas takes the screen's size
    }

    // The pad stays inactive until its fields are set, so the painter first wakes with pointer,
    // brush and shader in place. Without a shader it ends up disabled.
    UIPainter* MakePad(bool withShader = true) {
        engine::RectTransform* pad = engine::RectTransform::Create("Pad", m_root);
        pad->gameObject()->SetActive(false);
        // Anchors at opposite corners with a size delta of zero stretch the pad over its whole
        // parent.
        pad->SetAnchors({0, 0}, {1, 1});
        pad->SetSizeDelta({0, 0});
        engine::RectTransform* pointer = engine::RectTransform::Create("Pointer", pad);
        auto* painter = pad->gameObject()->AddComponent<UIPainter>();
        painter->brushPointer = pointer;
        painter->accuracy = 0.25f;
        painter->brushSize = 20;
        painter->brushHardness = 0.5f;
        painter->brushFlow = 1;
        if (withShader) {
            painter->brushShader = engine::Shader::Find("Hidden/PainterBrush");
        }
        pad->gameObject()->SetActive(true);
        // Follows the newest pad: a second call makes the tests move that pad's pointer instead.
        m_pointer = pointer;
        return painter;
    }
    /// The paint's alpha under a pad point (centre origin, y up).
    static float AlphaAt(const UIPainter& painter, glm::vec2 point) {
        const auto& rt = painter.paintTexture();
        const glm::vec2 size = engine::RectTransform::Of(painter.gameObject())->size();
        // Maps the centred point to 0..1 and then to a texel. For x = -500 on a pad 1280 wide, u
        // is 140 / 1280 = 0.109, which is texel 35 of 320. The point must lie short of the right
        // and top edges, where u or v would reach 1.
        const float u = (size.x / 2 + point.x) / size.x;
        const float v = (size.y / 2 + point.y) / size.y;
        return rt
            ->GetTexel(static_cast<int>(u * static_cast<float>(rt->width())),
                       static_cast<int>(v * static_cast<float>(rt->height())))
            .a;
    }
    static int PaintedTexels(const UIPainter& painter) {
        int n = 0;
        const std::vector<uint8_t>& texels = painter.paintTexture()->texels();
        // Texels are four bytes each with alpha last, so the walk starts at byte 3. Even the
        // faintest alpha counts as painted.
        for (size_t i = 3; i < texels.size(); i += 4) {
            n += texels[i] != 0 ? 1 : 0;
        }
        return n;
    }
    // Keeps the order of the queue and rounds to two decimals, so float noise does not upset the
    // exact comparisons.
    static std::vector<float> Distances(const UIPainter& painter, glm::vec2 from) {
        std::vector<float> out;
        for (glm::vec2 p : painter.queuedPoints()) {
            out.push_back(std::round(glm::length(p - from) * 100) / 100);
        }
        return out;
    }

    engine::RectTransform* m_pointer = nullptr;
};

TEST_F(UIPainterTest, AStrokeIsCutIntoPointsFromItsEndBackTowardsItsStart) {
    UIPainter* painter = MakePad();
    painter->brushSmoothRate = 0;  // nothing stamped: the queue stays to be read
    // Lets the painter take the pointer's starting place, so the next move counts as a stroke from
    // the origin.
    Frames(1);
    m_pointer->SetAnchoredPosition({12, 0});
    Frames(1);
    // Points lie 5 units apart, counted from the end: 12, 7, 2. The next would be at -3, behind
    // the start, so the cutting stops.
    EXPECT_THAT(Distances(*painter, {0, 0}), ::testing::ElementsAre(12, 7, 2));
}

// A step that does not move along the stroke must not loop forever: the end alone is queued.
TEST_F(UIPainterTest, ASmoothingStepOfZeroOrBelowQueuesTheEndOnly) {
    // NaN is listed because every comparison with it is false, so a check like step <= 0 alone
    // would let it through.
    for (float step : {0.0f, -5.0f, NAN}) {
        SCOPED_TRACE(step);
        UIPainter* painter = MakePad();
        painter->brushSmoothRate = 0;
        painter->brushSmoothStep = step;
        Frames(1);
        // A 3-4-5 triangle: the end lies exactly 50 from the origin.
        m_pointer->SetAnchoredPosition({30, 40});
        Frames(1);
        EXPECT_THAT(Distances(*painter, {0, 0}), ::testing::ElementsAre(50));
        engine::DestroyImmediate(painter->gameObject());
    }
}

TEST_F(UIPainterTest, AFastStrokeIsDrawnFortyPointsAFrame) {
    UIPainter* painter = MakePad();
    EXPECT_EQ(painter->stampsPerFrame(), 40);
    Frames(1);
    m_pointer->SetAnchoredPosition({-500, 0});
    Frames(3);  // 100 points, drawn over three frames
    ASSERT_TRUE(painter->queuedPoints().empty());
    // At 5 units a point this makes 200 points. The frame that queues them already draws 40, so
    // 160 are left after it, and the fifth frame empties the queue.
    m_pointer->SetAnchoredPosition({500, 0});  // 1000 units
    std::vector<size_t> left;
    for (int i = 0; i < 6; ++i) {
        Frames(1);
        left.push_back(painter->queuedPoints().size());
    }
    EXPECT_THAT(left, ::testing::ElementsAre(160, 120, 80, 40, 0, 0));
    EXPECT_GT(AlphaAt(*painter, {-500, 0}), 0.5f) << "the start, stamped last";
    EXPECT_GT(AlphaAt(*painter, {0, 0}), 0.5f);
    EXPECT_GT(AlphaAt(*painter, {500, 0}), 0.5f);
    // Far above the stroke, so it must stay untouched.
    EXPECT_EQ(AlphaAt(*painter, {0, 200}), 0.0f);
}

TEST_F(UIPainterTest, ATapPaintsOneDotUnderTheFinger) {
    UIPainter* painter = MakePad();
    Frames(1);
    // Written as an offset from the screen's centre, 640 × 360.
    const glm::vec2 screen{640 + 100, 360 + 80};
    Tap(screen);
    Frames(1);
    const glm::vec2 at = ScreenTool::ToTopUguiCenterPosByPoint(screen);
    EXPECT_GT(AlphaAt(*painter, at), 0.5f);
    EXPECT_EQ(AlphaAt(*painter, at + glm::vec2(0, 40)), 0.0f) << "one dot, not a stroke";
    EXPECT_EQ(AlphaAt(*painter, {0, 0}), 0.0f) << "the jump of the pointer paints nothing";
    const int dot = PaintedTexels(*painter);
    EXPECT_GT(dot, 0);
    // The brush covers about 20 / 4 = 5 texels across, so a dot has at most some 25 texels; a
    // stroke from the centre would go far beyond the limit.
    EXPECT_LT(dot, 60) << "one brush of 20 units on a quarter-size texture";
}

TEST_F(UIPainterTest, DisablingAndEnablingStartsClearAndAPadWithoutShaderPaintsNothing) {
    UIPainter* painter = MakePad();
    Frames(1);
    m_pointer->SetAnchoredPosition({100, 0});
    Frames(2);
    ASSERT_GT(PaintedTexels(*painter), 0);
    painter->SetEnabled(false);
    // Disabling gives up the texture, so AlphaAt and PaintedTexels must not be called in this
    // state.
    EXPECT_EQ(painter->paintTexture(), nullptr);
    painter->SetEnabled(true);
    Frames(1);
    // Neither the old paint nor a stroke to the pointer's present place, {100, 0}, may appear.
    EXPECT_EQ(PaintedTexels(*painter), 0);

    engine::DestroyImmediate(painter->gameObject());
    UIPainter* bare = MakePad(false);
    EXPECT_FALSE(bare->enabled());
    // This moves the pointer of the new pad, since MakePad has replaced m_pointer.
    m_pointer->SetAnchoredPosition({100, 0});
    Frames(2);
    EXPECT_EQ(bare->paintTexture(), nullptr);
}

}  // namespace
