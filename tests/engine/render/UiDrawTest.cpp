/*
 * Draws canvases into a screen of 192 by 108 pixels and checks the panels, glyphs and blending
 * that come out. The fixture fixes the resolution and loads the system's font; tests add
 * rectangles and texts, and DrawScreen lays them out before it renders. Results are checked
 * against a reference picture, by measuring the inked columns, by reading a text's vertices and by
 * single pixels. The tests that draw text stop at once if no font was loaded, since their results
 * would mean nothing without one.
 */
#include <cstdlib>

#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Font.h"
#include "engine/ui/FontFile.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include "tests/engine/ui/UiFixture.h"
#include "tests/support/PictureCompare.h"

using namespace engine;
using namespace enginetest;

namespace {

/// A small screen, and texts drawn from the system's font.
class UiDrawTest : public UiTest {
protected:
    // A constructor cannot hold GoogleTest's fatal assertions, so the result is kept in m_haveFont
    // and the tests that need a font assert on it.
    UiDrawTest() {
        Screen::SetResolution(192, 108);
        std::string error;
        m_haveFont = Font::UseSystemFont(&error);
        EXPECT_TRUE(m_haveFont) << error;
    }

    Text* AddText(RectTransform* parent, const std::string& content, int size, glm::vec2 at,
                  glm::vec2 box) {
        RectTransform* rt = MakeRect("Text", parent, at, box);
        auto* text = rt->gameObject()->AddComponent<Text>();
        text->SetFontSize(size);
        text->SetText(content);
        return text;
    }

    // Canvases are updated first so that changes made since the last frame are laid out before
    // drawing. The caller gets a reference to the screen texture, not a copy.
    const RenderTexture& DrawScreen() {
        Canvas::ForceUpdateCanvases();
        auto screen = SceneRenderer::ScreenTexture();
        SceneRenderer::RenderScreen(*screen);
        return *screen;
    }

    bool m_haveFont = false;
};

// The columns (x) in which any pixel differs from the background colour.
std::pair<int, int> InkColumns(const RenderTexture& t, int y0, int y1, glm::vec4 background) {
    // These starting values are returned unchanged if no pixel differs, so lo > hi means that
    // nothing was drawn. Row y1 itself is not searched.
    int lo = t.width(), hi = -1;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < t.width(); ++x) {
            // The threshold skips the faintest edge pixels: on black, a grey of 0.05 in each
            // channel is only 0.087 away.
            if (glm::length(t.GetTexel(x, y) - background) > 0.1f) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
    }
    return {lo, hi};
}

}  // namespace

TEST_F(UiDrawTest, APanelWithChineseAndLatinText) {
    ASSERT_TRUE(m_haveFont);
    Canvas* canvas = MakeCanvas("Canvas");
    RectTransform* panel = MakeRect("Panel", RectOf(canvas), {16, 14}, {160, 80});
    panel->gameObject()->AddComponent<Image>()->SetColor({0.16f, 0.22f, 0.35f, 1});
    RectTransform* bar = MakeRect("Bar", panel, {0, 60}, {160, 20});
    bar->gameObject()->AddComponent<Image>()->SetColor({0.85f, 0.55f, 0.15f, 1});
    AddText(bar, "提 示", 14, {0, 0}, {160, 20})->SetAlignment(TextAnchor::MiddleCenter);
    Text* body = AddText(panel, "下载资源 Download 12.5 MB", 12, {8, 22}, {144, 34});
    body->SetColor({1, 1, 1, 1});
    // A half-transparent badge through a canvas group.
    RectTransform* badge = MakeRect("Badge", panel, {120, 4}, {32, 14});
    badge->gameObject()->AddComponent<Image>()->SetColor({1, 0, 0, 1});
    badge->gameObject()->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    EXPECT_TRUE(testsupport::MatchesReference(DrawScreen(), "ui_panel_text"));
}

TEST_F(UiDrawTest, DrawnTextStaysInsideTheWidthLayoutMeasured) {
    ASSERT_TRUE(m_haveFont);
    Canvas* canvas = MakeCanvas("Canvas");
    // At scale 1 a canvas unit is one pixel, so the measured width can be compared with columns.
    canvas->SetScaleFactor(1.0f);
    for (const char* content : {"Veldor", "你好世界", "AVAWAY 加载中..."}) {
        SCOPED_TRACE(content);
        Text* text = AddText(RectOf(canvas), content, 20, {10, 40}, {400, 30});
        // Overflow keeps the text on one line, whatever the width of its box.
        text->SetHorizontalOverflow(Text::HorizontalWrapMode::Overflow);
        const float width = text->preferredWidth();
        const RenderTexture& screen = DrawScreen();
        const auto [lo, hi] = InkColumns(screen, 40, 70, glm::vec4(0, 0, 0, 1));
        ASSERT_LE(lo, hi) << "something is drawn";
        EXPECT_GE(lo, 10 - 1);
        // One pixel of slack on each side allows for soft glyph edges. With a measured width of 60
        // the ink must stay within columns 9 to 71 and span more than 42.
        EXPECT_LE(hi, 10 + static_cast<int>(width) + 1);
        EXPECT_GT(static_cast<float>(hi - lo), width * 0.7f) << "and it fills the measured width";
        // The text is destroyed and a frame run before the next one is added; otherwise both would
        // be drawn on the same spot and measured together.
        Destroy(text->gameObject());
        Frames(1);
    }
}

TEST_F(UiDrawTest, GlyphQuadsSitOnTheBaselineAndSpacesHaveNoArea) {
    ASSERT_TRUE(m_haveFont);
    Canvas* canvas = MakeCanvas("Canvas");
    Text* text = AddText(RectOf(canvas), " a你", 20, {0, 0}, {200, 40});
    text->Rebuild();
    const auto& v = text->vertices();
    // Three characters give four vertices each. The space keeps its quad too, so character i
    // starts at vertex 4 * i.
    ASSERT_EQ(v.size(), 12u);
    // Vertices 0 and 2 are opposite corners, so equal positions mean an empty quad.
    EXPECT_EQ(v[0].position, v[2].position) << "the space has no area";
    EXPECT_GT(v[5].position.y, v[4].position.y) << "a glyph has height";
    EXPECT_GT(v[9].position.y - v[8].position.y, v[5].position.y - v[4].position.y)
        << "the Chinese character stands taller than the lower-case letter";
    EXPECT_NE(text->mainTexture(), nullptr);
    EXPECT_GT(text->lineHeight(), 20.0f);
}

TEST(FontFile, AMissingFontIsAClearError) {
    // The last argument replaces a value that is already set.
    ASSERT_EQ(setenv("VELDOR_FONT", "/nonexistent/font.ttc", 1), 0);
    std::string error;
    EXPECT_EQ(FontFile::FindSystemCjk(&error), nullptr);
    EXPECT_THAT(error, ::testing::StartsWith("VELDOR_FONT: "));
    // The environment belongs to the whole process, so the bad path has to go before another test
    // looks for a font.
    unsetenv("VELDOR_FONT");
    EXPECT_THAT(std::string(FontFile::kMissingSystemFont),
                ::testing::HasSubstr("fonts-wqy-microhei"));
}

TEST_F(UiDrawTest, CameraCanvasesAreDrawnByTheirCameraOverItsScene) {
    // The window manager's camera: orthographic, near plane 0, drawing the UI layer.
    GameObject* go = GameObject::Create("UICamera");
    auto* camera = go->AddComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.7777778f);
    camera->SetNearClipPlane(0.0f);
    // 32 is 1 << 5, so this camera draws layer 5 alone.
    camera->SetCullingMask(32);
    camera->SetClearFlags(CameraClearFlags::SolidColor);
    camera->SetBackgroundColor({0, 0, 1, 1});
    Canvas* canvas = MakeCanvas("Window", 0, camera);
    // In an orthographic view the distance does not change the canvas's size on screen.
    canvas->SetPlaneDistance(500.0f);
    RectTransform* panel = MakeRect("Panel", RectOf(canvas), {50, 20}, {40, 30});
    panel->gameObject()->AddComponent<Image>()->SetColor({1, 0, 0, 1});
    const RenderTexture& screen = DrawScreen();
    // The panel covers columns 50 to 90 and rows 20 to 50, so (70, 35) is its middle and (10, 10)
    // is outside it.
    EXPECT_EQ(screen.GetTexel(70, 35), glm::vec4(1, 0, 0, 1)) << "the panel";
    EXPECT_EQ(screen.GetTexel(10, 10), glm::vec4(0, 0, 1, 1)) << "the camera's clear colour";
}
