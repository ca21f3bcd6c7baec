/*
 * Checks the line breaks, preferred sizes, quads, colours and texture coordinates that texts and
 * images produce. A test sets properties on a graphic under a fresh canvas, then reads either a
 * value computed on demand, such as the lines, or the vertices left by a rebuild. Vertices change
 * only when a rebuild runs: by a direct Rebuild call, at the end of a frame, or through a forced
 * canvas update. Mesh effects on the same object edit the vertices during that rebuild. The last
 * test copies objects to see which fields survive.
 */
#include <gmock/gmock.h>

#include "engine/render/Texture2D.h"
#include "engine/scene/Instantiate.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"

#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

using UiGraphicTest = UiTest;

/// Moves every vertex right by 1000: shows whether and when modifiers run.
class ShiftEffect : public BaseMeshEffect {
    ENGINE_COMPONENT(ShiftEffect)

public:
    void ModifyMesh(VertexHelper& vh) override {
        for (UIVertex& v : vh.vertices()) {
            v.position.x += 1000.0f;
        }
    }
};
ENGINE_DEFINE_COMPONENT(ShiftEffect, BaseMeshEffect)

Text* MakeText(RectTransform* parent, const std::string& content, int fontSize, glm::vec2 size) {
    RectTransform* rt = RectTransform::Create("Text", parent);
    // The new rectangle keeps its default anchors and pivot, which centre it on its parent. The
    // mesh tests rely on this: a width of 100 puts the left edge at x = -50.
    rt->SetSizeDelta(size);
    auto* text = rt->gameObject()->AddComponent<Text>();
    text->SetFontSize(fontSize);
    text->SetText(content);
    return text;
}

TEST_F(UiGraphicTest, TextMeasuresWithTheFixedAdvanceFont) {
    struct Case {
        const char* text;
        int fontSize;
        float width;
        bool wrap;
        std::vector<std::string> lines;
        float preferredWidth;
    };
    // A character advances half its font size, so "Hello" at 20 is 5 × 10 = 50 wide. Wrapping
    // breaks at spaces first and drops the space: "one two" takes 35 of 40. A word too long for
    // the line is cut: four letters take 20 of 22, a fifth would need 25. Known tags take no room,
    // while the unknown <foo> is kept as plain text. The preferred width ignores wrapping and
    // follows the widest line between explicit breaks.
    const Case cases[] = {
        {"Hello", 20, 500, true, {"Hello"}, 50},
        {"ab\ncd e", 10, 500, true, {"ab", "cd e"}, 20},
        {"one two three", 10, 40, true, {"one two", "three"}, 65},
        {"one two three", 10, 40, false, {"one two three"}, 65},
        {"abcdefgh", 10, 22, true, {"abcd", "efgh"}, 40},
        {"你好世界你好", 20, 35, true, {"你好世", "界你好"}, 60},
        {"<color=#ff0000>red</color> <b>x</b>", 10, 500, true, {"red x"}, 25},
        {"<size=20>ab</size>c", 10, 500, true, {"abc"}, 25},
        {"a <foo> b", 10, 500, true, {"a <foo> b"}, 45},
        {"", 10, 500, true, {}, 0},
    };
    Canvas* canvas = MakeCanvas("Canvas");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The height of 1000 leaves room for all lines, so vertical truncation cannot hide a
        // wrapping result.
        Text* text = MakeText(RectOf(canvas), c.text, c.fontSize, {c.width, 1000});
        text->SetHorizontalOverflow(c.wrap ? Text::HorizontalWrapMode::Wrap
                                           : Text::HorizontalWrapMode::Overflow);
        EXPECT_EQ(text->GetLines(), c.lines);
        EXPECT_FLOAT_EQ(text->preferredWidth(), c.preferredWidth);
        // The line height is 1.2 times the component's font size. A size tag widens its characters
        // but does not raise the line: the <size=20> case still expects 12. Empty text has no
        // lines and so no height.
        EXPECT_FLOAT_EQ(text->preferredHeight(),
                        static_cast<float>(c.lines.size()) * c.fontSize * 1.2f);
    }
}

TEST_F(UiGraphicTest, TextTruncatesLinesThatDoNotFit) {
    Canvas* canvas = MakeCanvas("Canvas");
    Text* text = MakeText(RectOf(canvas), "a\nb\nc", 10, {100, 30});  // 12 per line
    // Two lines end at 24 of the 30 available; the third would end at 36 and is dropped whole, not
    // clipped.
    EXPECT_THAT(text->GetLines(), ::testing::ElementsAre("a", "b"));
    EXPECT_FLOAT_EQ(text->preferredHeight(), 36);  // the layout size is not truncated
    text->SetVerticalOverflow(Text::VerticalWrapMode::Overflow);
    EXPECT_THAT(text->GetLines(), ::testing::ElementsAre("a", "b", "c"));
}

TEST_F(UiGraphicTest, TextMeshHasAQuadPerCharacterPlacedByAlignment) {
    struct Case {
        TextAnchor alignment;
        glm::vec2 firstBottomLeft;
    };
    // "ab" at size 10 is 10 wide and 12 high in a 100 × 50 rectangle centred on its pivot.
    const Case cases[] = {
        {TextAnchor::UpperLeft, {-50, 13}},
        {TextAnchor::MiddleCenter, {-5, -6}},
        {TextAnchor::LowerRight, {40, -25}},
    };
    Canvas* canvas = MakeCanvas("Canvas");
    for (const Case& c : cases) {
        Text* text = MakeText(RectOf(canvas), "ab", 10, {100, 50});
        text->SetAlignment(c.alignment);
        text->Rebuild();
        // Each character has four vertices and six indices. Within a quad, vertex 0 is the
        // bottom-left corner and vertex 2 the top-right, so index 6 is the top-right of "b".
        ASSERT_EQ(text->vertices().size(), 8u);
        EXPECT_EQ(text->indices().size(), 12u);
        ExpectVec2Near(glm::vec2(text->vertices()[0].position), c.firstBottomLeft);
        ExpectVec2Near(glm::vec2(text->vertices()[6].position),
                       c.firstBottomLeft + glm::vec2(10, 12));  // second quad's top-right
    }
    Text* text = MakeText(RectOf(canvas), "a b\nc", 10, {100, 50});
    text->Rebuild();
    EXPECT_EQ(text->vertices().size(), 16u);  // spaces get quads, line breaks do not
    Text* red = MakeText(RectOf(canvas), "<color=#ff000080>r</color>g", 10, {100, 50});
    red->SetColor({0, 1, 0, 1});
    red->Rebuild();
    ASSERT_EQ(red->vertices().size(), 8u);
    // The tag's colour replaces the component's green for "r" only, and its last two hex digits
    // give the alpha: 80 is 128 of 255. The "g" after the closing tag, from vertex 4 on, is green
    // again.
    ExpectVec3Near(glm::vec3(red->vertices()[0].color), {1, 0, 0});
    EXPECT_NEAR(red->vertices()[0].color.a, 128.0f / 255.0f, 1e-5f);
    ExpectVec3Near(glm::vec3(red->vertices()[4].color), {0, 1, 0});
}

TEST_F(UiGraphicTest, ChangesRebuildAtTheEndOfTheFrameThroughModifiers) {
    Canvas* canvas = MakeCanvas("Canvas");
    Text* text = MakeText(RectOf(canvas), "a", 10, {100, 50});
    Frames(1);
    ASSERT_EQ(text->vertices().size(), 4u);
    EXPECT_FALSE(text->isVerticesDirty());

    text->SetText("abc");
    EXPECT_TRUE(text->isVerticesDirty());
    // Setting the text only marks the mesh dirty; the four vertices of the old "a" stay until the
    // rebuild.
    EXPECT_EQ(text->vertices().size(), 4u);
    auto* effect = text->gameObject()->AddComponent<ShiftEffect>();
    Frames(1);
    ASSERT_EQ(text->vertices().size(), 12u);
    // The rebuild places the text at the left edge, -50, and then runs the effect, which adds
    // 1000.
    EXPECT_NEAR(text->vertices()[0].position.x, 1000.0f - 50.0f, 1e-4f);

    effect->SetEnabled(false);
    Frames(1);
    // Disabling the effect must itself cause a rebuild, since nothing else changed here. The
    // vertices are generated afresh, so the earlier shift does not linger.
    EXPECT_NEAR(text->vertices()[0].position.x, -50.0f, 1e-4f);

    // A resized rectangle rebuilds too.
    RectOf(text)->SetSizeDelta({20, 50});
    EXPECT_TRUE(text->isVerticesDirty());
    Canvas::ForceUpdateCanvases();
    // A width of 20 puts the left edge at -10. The forced update rebuilds without waiting for the
    // end of a frame.
    EXPECT_NEAR(text->vertices()[0].position.x, -10.0f, 1e-4f);
}

TEST_F(UiGraphicTest, ShadowAndOutlineDrawCopiesBeneath) {
    Canvas* canvas = MakeCanvas("Canvas");
    Text* text = MakeText(RectOf(canvas), "a", 10, {100, 50});
    text->SetColor({1, 1, 1, 0.5f});
    auto* shadow = text->gameObject()->AddComponent<Shadow>();
    shadow->SetEffectDistance({2, -3});
    text->Rebuild();
    ASSERT_EQ(text->vertices().size(), 8u);
    ASSERT_EQ(text->indices().size(), 12u);
    // Both vertices are copied by value because the next Rebuild replaces the mesh, and `original`
    // is compared again after it.
    const UIVertex copy = text->vertices()[0];
    const UIVertex original = text->vertices()[4];
    ExpectVec3Near(copy.position, original.position + glm::vec3(2, -3, 0));
    EXPECT_EQ(copy.color, glm::vec4(0, 0, 0, 0.25f));  // 0.5 of the graphic's own alpha
    EXPECT_EQ(original.color, glm::vec4(1, 1, 1, 0.5f));
    // Triangles are drawn in index order, so the shadow's quad, at vertices 0 to 3, has to come
    // before the text's own quad.
    EXPECT_THAT(text->indices(), ::testing::ElementsAre(0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4));

    // The shadow is switched off so that only the outline adds quads: four copies and the original
    // make 5 × 4 = 20 vertices and 5 × 6 = 30 indices.
    shadow->SetEnabled(false);
    text->gameObject()->AddComponent<Outline>();
    text->Rebuild();
    EXPECT_EQ(text->vertices().size(), 20u);
    EXPECT_EQ(text->indices().size(), 30u);
    EXPECT_EQ(text->vertices()[16], original);  // the original last, drawn over its outline
}

TEST_F(UiGraphicTest, ImageShowsItsSpriteAndTakesItsSize) {
    auto texture = std::make_shared<Texture2D>("atlas", 128, 128);
    auto sprite = std::make_shared<Sprite>("icon", texture, Sprite::Rect{32, 64, 64, 32}, 32, 16);
    Canvas* canvas = MakeCanvas("Canvas");
    RectTransform* rt = RectTransform::Create("Image", RectOf(canvas));
    // Stretched anchors would make the size depend on the canvas, so SetNativeSize has to bring
    // them together before 64 × 32 can be the real size.
    rt->SetAnchors({0, 0}, {1, 1});
    auto* image = rt->gameObject()->AddComponent<Image>();
    image->SetSprite(sprite);
    EXPECT_FLOAT_EQ(image->preferredWidth(), 64);
    EXPECT_FLOAT_EQ(image->preferredHeight(), 32);
    image->SetNativeSize();
    ExpectVec2Near(rt->size(), {64, 32});
    EXPECT_EQ(rt->anchorMax(), rt->anchorMin());

    image->Rebuild();
    ASSERT_EQ(image->vertices().size(), 4u);
    // The sprite covers 32 to 96 across and 64 to 96 up in a 128 texture: 0.25 to 0.75 and 0.5 to
    // 0.75.
    ExpectVec2Near(image->vertices()[0].uv0, {0.25f, 0.5f});
    ExpectVec2Near(image->vertices()[2].uv0, {0.75f, 0.75f});

    // Filled from the right: the right quarter of both the quad and the sprite.
    image->SetType(Image::Type::Filled);
    image->SetFillOrigin(1);
    image->SetFillAmount(0.25f);
    image->Rebuild();
    // The full quad spans x from -32 to 32. Its right quarter is 16 wide and starts at 16; the
    // texture coordinate moves along with it to 0.25 + 0.75 × 0.5 = 0.625.
    ExpectVec2Near(glm::vec2(image->vertices()[0].position), {16, -16});
    ExpectVec2Near(image->vertices()[0].uv0, {0.625f, 0.5f});
    image->SetFillAmount(0);
    image->Rebuild();
    EXPECT_TRUE(image->vertices().empty());

    // The fill amount is still 0, but a Simple image ignores it and has its quad again.
    image->SetType(Image::Type::Simple);
    image->SetPreserveAspect(true);
    rt->SetSizeDelta({64, 64});
    image->Rebuild();
    // A 2:1 sprite in a 64 × 64 rectangle keeps the full width and is 32 high, centred between -16
    // and 16.
    ExpectVec2Near(glm::vec2(image->vertices()[0].position), {-32, -16});
    ExpectVec2Near(glm::vec2(image->vertices()[2].position), {32, 16});
}

TEST_F(UiGraphicTest, RawImageNativeSizeIsTheShownPartOfTheTexture) {
    Canvas* canvas = MakeCanvas("Canvas");
    RectTransform* rt = RectTransform::Create("Raw", RectOf(canvas));
    auto* raw = rt->gameObject()->AddComponent<RawImage>();
    raw->SetTexture(std::make_shared<Texture2D>("photo", 200, 100));
    // The rectangle holds x, y, width and height as fractions of the texture: half of 200 by half
    // of 100 gives 100 × 50.
    raw->SetUvRect({0.5f, 0, 0.5f, 0.5f});
    raw->SetNativeSize();
    ExpectVec2Near(rt->size(), {100, 50});
    raw->Rebuild();
    ExpectVec2Near(raw->vertices()[0].uv0, {0.5f, 0});
    ExpectVec2Near(raw->vertices()[2].uv0, {1, 0.5f});
}

TEST_F(UiGraphicTest, NestedGroupsMultiplyAlpha) {
    Canvas* canvas = MakeCanvas("Canvas");
    auto* outer = canvas->gameObject()->AddComponent<CanvasGroup>();
    outer->SetAlpha(0.5f);
    RectTransform* mid = RectTransform::Create("Mid", RectOf(canvas));
    auto* inner = mid->gameObject()->AddComponent<CanvasGroup>();
    inner->SetAlpha(0.5f);
    Text* text = MakeText(mid, "a", 10, {10, 10});
    text->SetColor({1, 1, 1, 0.8f});
    // 0.5 × 0.5 × 0.8: both groups and the text's own alpha multiply.
    EXPECT_NEAR(text->drawnColor().a, 0.2f, 1e-6f);
    inner->SetIgnoreParentGroups(true);
    EXPECT_NEAR(text->drawnColor().a, 0.4f, 1e-6f);
    // A disabled group loses its ignore flag along with its alpha, so the outer 0.5 applies again.
    // The result equals the previous one by coincidence of the two alphas; 0.8 would mean that no
    // group counted.
    inner->SetEnabled(false);
    EXPECT_NEAR(text->drawnColor().a, 0.4f, 1e-6f);  // only the outer group counts now
}

TEST_F(UiGraphicTest, TextAndImageFieldsRoundTrip) {
    Font::Register(std::make_shared<Font>("Wide", 1.0f, 1.0f));
    Canvas* canvas = MakeCanvas("Canvas");
    Text* text = MakeText(RectOf(canvas), "hello", 18, {300, 40});
    text->SetFont(Font::Get("Wide"));
    text->SetAlignment(TextAnchor::MiddleRight);
    text->SetColor({1, 0, 0, 1});
    text->SetRaycastTarget(false);
    GameObject* copy = Instantiate(*text->gameObject());
    auto* copied = copy->GetComponent<Text>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), "hello");
    EXPECT_EQ(copied->fontName(), "Wide");
    // "Wide" advances a full font size per character, so 90 rather than 45 shows that the copy
    // uses the font and did not just keep its name.
    EXPECT_FLOAT_EQ(copied->preferredWidth(), 5 * 18);
    EXPECT_EQ(copied->fontSize(), 18);
    EXPECT_EQ(copied->alignment(), TextAnchor::MiddleRight);
    EXPECT_EQ(copied->color(), glm::vec4(1, 0, 0, 1));
    EXPECT_FALSE(copied->raycastTarget());

    auto sprite = std::make_shared<Sprite>("btn_ok", nullptr, Sprite::Rect{0, 0, 10, 10}, 5, 5);
    // The resolver is static and the lambda refers to the local `sprite`, so it must be reset
    // before this test returns.
    Image::SetSpriteResolver(
        [&](const std::string& name) { return name == "btn_ok" ? sprite : nullptr; });
    RectTransform* rt = RectTransform::Create("Image", RectOf(canvas));
    auto* image = rt->gameObject()->AddComponent<Image>();
    image->SetSprite(sprite);
    auto* copiedImage = Instantiate(*rt->gameObject())->GetComponent<Image>();
    EXPECT_EQ(copiedImage->sprite(), sprite);
    Image::SetSpriteResolver(nullptr);
    copiedImage = Instantiate(*rt->gameObject())->GetComponent<Image>();
    EXPECT_EQ(copiedImage->sprite(), nullptr);
    EXPECT_EQ(copiedImage->spriteName(), "btn_ok");  // kept for whoever resolves it later
}

}  // namespace
