/*
 * Checks the mesh of a text in quad-per-character mode, where character i owns vertices 4i to 4i+3
 * even when nothing of it is drawn. Texts are built on a canvas and rebuilt by hand, then single
 * corners are compared with positions worked out from the fixed font. The later tests cover the
 * two helpers beneath that: the matcher for the quad placeholder and the character count that goes
 * with the mesh.
 */
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/ui/QuadTag.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextChars.h"

#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

using UiTextQuadTest = UiTest;

// The fixed font: a character 5 wide and a line 12 high at size 10.
Text* MakeQuadText(RectTransform* parent, const std::string& content, glm::vec2 size) {
    RectTransform* rt = RectTransform::Create("Text", parent);
    rt->SetSizeDelta(size);
    auto* text = rt->gameObject()->AddComponent<Text>();
    text->SetFontSize(10);
    text->SetQuadPerCharacter(true);
    text->SetText(content);
    // Rebuild comes last, so the vertices read by the tests belong to the content, size and mode
    // set above.
    text->Rebuild();
    return text;
}

// Reads past the mesh if the character has no quad, so callers check the vertex count first.
glm::vec2 Corner(const Text* text, size_t character, int corner) {
    return glm::vec2(text->vertices()[character * 4 + static_cast<size_t>(corner)].position);
}

TEST_F(UiTextQuadTest, EveryCharacterOwnsFourVerticesInStringOrder) {
    struct Point {
        size_t character;
        int corner;  // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
        glm::vec2 at;
    };
    struct Case {
        std::string text;
        glm::vec2 size;
        size_t quads;
        std::vector<Point> points;
    };
    const std::string quad = "<quad name=a#b size=20 width=1.5/>";
    // Positions are relative to the centre of the rect: in a 100 by 100 rect the first character
    // spans x -50 to -45 and y 50 to 38. In the 17 wide rect "ab" starts at -8.5 and ends at 1.5,
    // where the dropped space stays. In the 30 high rect two lines take 24 and a third would need
    // 36, so only "a", the first break and "b" keep quads; "b" ends at 15 - 24 = -9.
    const Case cases[] = {
        // Tags and the line break: quads without area at the pen.
        {"a<b>c</b>\nd",
         {100, 100},
         11,
         {{0, 0, {-50, 50}},
          {0, 1, {-45, 50}},
          {0, 2, {-45, 38}},
          {0, 3, {-50, 38}},
          {1, 0, {-45, 38}},
          {3, 2, {-45, 38}},
          {4, 0, {-45, 50}},
          {9, 0, {-40, 38}},
          {10, 0, {-50, 38}}}},
        // The placeholder: 20 × 1.5 wide, 20 high from the line's foot, then empty quads.
        {"x" + quad + "y",
         {100, 100},
         2 + quad.size(),
         {{1, 0, {-45, 58}},
          {1, 2, {-15, 38}},
          {1, 3, {-45, 38}},
          {2, 0, {-15, 38}},
          {quad.size(), 3, {-15, 38}},
          {quad.size() + 1, 0, {-15, 50}}}},
        // The space a wrap drops stays where the first line ends.
        {"ab cd", {17, 100}, 5, {{2, 0, {1.5f, 38}}, {2, 2, {1.5f, 38}}, {3, 0, {-8.5f, 38}}}},
        // Lines cut by truncation have no vertices.
        {"a\nb\nc", {100, 30}, 3, {{2, 3, {-50, -9}}}},
        {"", {100, 100}, 0, {}},
    };
    Canvas* canvas = MakeCanvas("Canvas");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text* text = MakeQuadText(RectOf(canvas), c.text, c.size);
        // Stops here on a wrong count, because the corner reads below index straight into the
        // vertices. Each quad has four vertices and two triangles, hence six indices.
        ASSERT_EQ(text->vertices().size(), c.quads * 4);
        EXPECT_EQ(text->indices().size(), c.quads * 6);
        for (const Point& p : c.points) {
            SCOPED_TRACE(testing::Message()
                         << "character " << p.character << " corner " << p.corner);
            ExpectVec2Near(Corner(text, p.character, p.corner), p.at);
        }
    }
}

TEST_F(UiTextQuadTest, ThePlaceholderTakesItsWidthInTheLayout) {
    Canvas* canvas = MakeCanvas("Canvas");
    Text* text = MakeQuadText(RectOf(canvas), "ab<quad name=x size=10 width=2/>c", {100, 100});
    // "ab" takes 10, the placeholder 10 × 2 = 20 and "c" 5.
    EXPECT_FLOAT_EQ(text->preferredWidth(), 35);
    // A plain text keeps showing the tag as it is.
    text->SetQuadPerCharacter(false);
    // The tag is 30 characters long, so with "ab" and "c" there are 33 characters of width 5.
    EXPECT_FLOAT_EQ(text->preferredWidth(), 5.0f * 33);
}

TEST(QuadTagTest, MatchesThePlaceholderGrammar) {
    // An empty name means the text must not match; size and width are then not compared.
    struct Case {
        const char* text;
        std::optional<std::string> name;
        float size;
        float width;
    };
    // A percent sign is accepted once and dropped, so 50% reads as 50. A number may start with a
    // point but not end with one. The name runs on until a size and a width really follow, which
    // is why "x size=1/>" can be a name, and an oversized number is held at kMaxQuadSize.
    const Case cases[] = {
        {"<quad name=a#b size=20 width=1.5/>", "a#b", 20, 1.5f},
        {"<quad name=a size=.5 width=2/>", "a", 0.5f, 2},
        {"<quad name=a size=50% width=100%/>", "a", 50, 100},
        {"<quad name=x size=1/> size=2 width=3/>", "x size=1/>", 2, 3},
        {"<quad name=a\nb size=1 width=1/>", "a\nb", 1, 1},
        {"<quad name=a size=0 width=0/>", "a", 0, 0},
        {"<quad name=a size=99999999999999999999999999999999999999999 width=1/>", "a", kMaxQuadSize,
         1},
        {"<quad name= size=1 width=1/>", std::nullopt, 0, 0},
        {"<quad name=a size=1. width=1/>", std::nullopt, 0, 0},
        {"<quad name=a size=1.2.3 width=1/>", std::nullopt, 0, 0},
        {"<quad name=a size=-1 width=1/>", std::nullopt, 0, 0},
        {"<quad name=a size=1%% width=1/>", std::nullopt, 0, 0},
        {"<quad name=a size=1 width=1>", std::nullopt, 0, 0},
        {"<quad name=a size=1 width=1", std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tag = MatchQuadTag(c.text, 0);
        ASSERT_EQ(tag.has_value(), c.name.has_value());
        if (tag) {
            EXPECT_EQ(tag->name, *c.name);
            EXPECT_FLOAT_EQ(tag->size, c.size);
            EXPECT_FLOAT_EQ(tag->width, c.width);
            // Each matching row is a tag from end to end, so the length must be the whole text in
            // bytes.
            EXPECT_EQ(tag->length, std::strlen(c.text));
        }
    }
}

TEST(TextCharsTest, CountsCodePointsAsTheMeshDoes) {
    EXPECT_EQ(CountTextChars(""), 0u);
    EXPECT_EQ(CountTextChars("ab"), 2u);
    EXPECT_EQ(CountTextChars("你好"), 2u);
    EXPECT_EQ(CountTextChars("\xE4\xBDx"), 3u);  // a cut sequence: one character a byte
}

}  // namespace
