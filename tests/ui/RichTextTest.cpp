/*
 * Feeds marked-up strings to RichText and checks what comes out: the shown text, link boxes,
 * underlines, pictures and clicks. The parser gives links and pictures ranges of vertex indices,
 * four to a character, and the built mesh turns those into boxes and positions. Underlines and
 * pictures draw on one pool of images, so a text can reuse what an earlier one gave back. Building
 * and placing take two frames, which Show runs. The last test calls the parser alone.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/core/Handle.h"
#include "engine/input/Input.h"

#include "tests/ui/WidgetFixture.h"
#include "ui/ImageAnimation.h"
#include "ui/widgets/RichText.h"
#include "ui/widgets/RichTextParser.h"

namespace {

using engine::Rect;

// The atlas stands before the # and the sprite after it. Size 20 times width 1 makes the picture
// 20 units wide, as much as four characters.
const std::string kGem = "<quad name=Icons#gem size=20 width=1/>";

void ExpectRectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.width, expected.width, 1e-3f);
    EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

/// A 200 × 100 rich text centred on the screen (1 unit a pixel) in the fixed font at size
/// 10: a character is 5 wide, a line 12 high, the first line's top at y 50.
class RichTextTest : public widgettest::WidgetTest {
protected:
    // Both handlers write to one list, so a test sees the order and kind of the clicks:
    // object:name for a link, normal:object for a tap elsewhere on the text.
    RichTextTest() {
        engine::RectTransform* rt = engine::RectTransform::Create("Rich", m_root);
        rt->SetSizeDelta({200, 100});
        m_text = rt->gameObject()->AddComponent<RichText>();
        m_text->SetFontSize(10);
        m_text->onHrefClick = [this](engine::RectTransform* source, std::string name,
                                     glm::vec4 rect) {
            m_clicks.push_back(source->gameObject()->name() + ":" + name);
            m_rects.push_back(rect);
        };
        m_text->onNormalClick = [this](engine::GameObject* source) {
            m_clicks.push_back("normal:" + source->name());
        };
    }
    void Show(const std::string& text) {
        m_text->SetText(text);
        Frames(2);  // built at the end of one frame, its images placed in the next
    }
    std::vector<engine::Image*> Underlines(const HrefInfo& info) {
        std::vector<engine::Image*> out;
        for (const auto& h : info.underlines) {
            out.push_back(h.Get());
        }
        return out;
    }
    glm::vec2 PositionOf(engine::Image* image) {
        return image->rectTransform()->anchoredPosition();
    }
    glm::vec3 ScaleOf(engine::Image* image) {
        return image->rectTransform()->transform()->localScale();
    }

    RichText* m_text = nullptr;
    std::vector<std::string> m_clicks;
    std::vector<glm::vec4> m_rects;
};

TEST_F(RichTextTest, TagsGiveTheShownTextLinkBoxesAndPicturePlaces) {
    // The indices count vertices. In the second case "town" starts at character 3, so 3 * 4 = 12,
    // and ends at 7 * 4 - 1 = 27; its box starts at -100 + 3 * 5 = -85.
    struct Link {
        std::string name;
        int startIndex;
        int endIndex;
        std::vector<Rect> boxes;
    };
    // Across, pos is the left edge plus size * widthScale / 2: after one character the gem spans
    // -95 to -75, giving -85. In these cases y rises with the size: 38 at 0, 41 at 10, 44 at 20.
    struct Picture {
        std::string atlas;
        std::string sprite;
        float size;
        float widthScale;
        glm::vec2 pos;
    };
    struct Case {
        std::string text;
        std::string shown;
        std::vector<Link> links;
        std::vector<Picture> pictures;
    };
    // One RichText takes the cases in turn, so a case also meets the entries left by the one
    // before. The tags that stay plain text lack a closing tag, a numeric size or the final slash.
    const Case cases[] = {
        {"hello", "hello", {}, {}},
        {"go <sup=p1>town</sup>!", "go town!", {{"p1", 12, 27, {{-85, 38, 20, 12}}}}, {}},
        // Links do not nest: the inner opening is shown, the outer closing too.
        {"<sup=a><sup=b>x</sup></sup>", "<sup=b>x</sup>", {{"a", 0, 31, {{-100, 38, 40, 12}}}}, {}},
        {"a" + kGem + "b<quad name=Fx#coin_ size=10 width=2/>",
         "a" + kGem + "b<quad name=Fx#coin_ size=10 width=2/>",
         {},
         {{"Icons", "gem", 20, 1, {-85, 44}}, {"Fx", "coin_", 10, 2, {-60, 41}}}},
        {"<sup=x>no end <quad name=a size=x width=1/> <quad name=a size=1 width=1>",
         "<sup=x>no end <quad name=a size=x width=1/> <quad name=a size=1 width=1>",
         {},
         {}},
        // A link without text at the very end has no vertex to measure.
        {"abc<sup=e></sup>", "abc", {{"e", 12, 11, {}}}, {}},
        {"<sup=e></sup>abc", "abc", {{"e", 0, -1, {}}}, {}},
        // Sizes written with "%" read the number before it.
        {"<quad name=A#b size=20% width=0.5%/>",
         "<quad name=A#b size=20% width=0.5%/>",
         {},
         {{"A", "b", 20, 0.5f, {-95, 44}}}},
        // Sizes of 0: a picture of no size, no division anywhere.
        {"<quad name=A#b size=0 width=0/>x",
         "<quad name=A#b size=0 width=0/>x",
         {},
         {{"A", "b", 0, 0, {-100, 38}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Show(c.text);
        EXPECT_EQ(m_text->text(), c.shown);
        EXPECT_EQ(m_text->textOriginal(), c.text);
        size_t inUse = 0;
        for (const HrefInfo& info : m_text->hrefInfos()) {
            // Entries are kept for reuse, and an end of 0 marks a spare one. A link in use cannot
            // have it: its end is 4n - 1, which is -1 for an empty link at the start.
            if (info.endIndex == 0) {
                EXPECT_TRUE(info.boxes.empty());
                continue;
            }
            ASSERT_LT(inUse, c.links.size());
            const Link& want = c.links[inUse++];
            EXPECT_EQ(info.name, want.name);
            EXPECT_EQ(info.startIndex, want.startIndex);
            EXPECT_EQ(info.endIndex, want.endIndex);
            ASSERT_EQ(info.boxes.size(), want.boxes.size());
            for (size_t b = 0; b < want.boxes.size(); ++b) {
                ExpectRectNear(info.boxes[b], want.boxes[b]);
            }
            EXPECT_EQ(info.underlines.size(), want.boxes.size());
        }
        EXPECT_EQ(inUse, c.links.size());
        size_t shown = 0;
        for (const ImageInfo& info : m_text->imageInfos()) {
            if (info.endIndex == 0) {
                EXPECT_EQ(info.image.Get(), nullptr);
                continue;
            }
            ASSERT_LT(shown, c.pictures.size());
            const Picture& want = c.pictures[shown++];
            EXPECT_EQ(info.spriteAtlas, want.atlas);
            EXPECT_EQ(info.spriteName, want.sprite);
            EXPECT_FLOAT_EQ(info.size, want.size);
            EXPECT_FLOAT_EQ(info.widthScale, want.widthScale);
            EXPECT_NEAR(info.pos.x, want.pos.x, 1e-3f);
            EXPECT_NEAR(info.pos.y, want.pos.y, 1e-3f);
            // The placeholder draws nothing; the picture sits over it at its size.
            for (int v = info.endIndex - 3; v <= info.endIndex; ++v) {
                EXPECT_EQ(m_text->vertices()[static_cast<size_t>(v)].color.a, 0.0f);
            }
            engine::Image* image = info.image.Get();
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(ScaleOf(image), glm::vec3(want.size * want.widthScale, want.size, 1));
            EXPECT_EQ(PositionOf(image), glm::round(want.pos));
            // A picture that took touches would keep them from the text beneath it.
            EXPECT_FALSE(image->raycastTarget());
            // Its sprites come from the atlas's bundle.
            const auto* animation = image->gameObject()->GetComponent<ImageAnimation>();
            ASSERT_NE(animation, nullptr);
            EXPECT_EQ(animation->asyncSpriteNames, want.sprite);
        }
        EXPECT_EQ(shown, c.pictures.size());
    }
}

TEST_F(RichTextTest, ALinkOverTwoLinesHasTwoBoxesAndTwoUnderlines) {
    // 40 characters a line: "link" ends the first, "text" starts the second.
    Show(std::string(34, 'a') + " <sup=far>link text</sup>");
    // 34 letters and a space put "link" at -100 + 35 * 5 = 75, ending at 95. The space after it
    // takes the 40th place and belongs to neither box.
    const HrefInfo& info = m_text->hrefInfos().at(0);
    ASSERT_EQ(info.boxes.size(), 2u);
    ExpectRectNear(info.boxes[0], {75, 38, 20, 12});
    ExpectRectNear(info.boxes[1], {-100, 26, 20, 12});
    const auto lines = Underlines(info);
    ASSERT_EQ(lines.size(), 2u);
    for (size_t j = 0; j < 2; ++j) {
        const Rect& box = info.boxes[j];
        EXPECT_EQ(ScaleOf(lines[j]), glm::vec3(box.width, 1.5f, 1));
        // The underline is centred on the box's bottom edge, for the first at x 75 + 20 / 2 = 85
        // and y 38.
        EXPECT_EQ(PositionOf(lines[j]), glm::round(glm::vec2(box.x + box.width / 2, box.y)));
        EXPECT_EQ(lines[j]->sprite(), nullptr);
        EXPECT_EQ(lines[j]->color(), m_text->color());
    }
    // Both boxes answer a click with the link.
    Tap({640 + 85, 360 + 44});
    Tap({640 - 90, 360 + 32});
    EXPECT_THAT(m_clicks, testing::ElementsAre("Rich:far", "Rich:far"));
}

TEST_F(RichTextTest, ClicksInsideAndOutsideLinksThroughThePointer) {
    Show("go <sup=p1>town</sup> <sup=p2>now</sup>");
    Tap({640 - 75, 360 + 44});  // inside "town": x -85 to -65, y 38 to 50
    Tap({640 - 55, 360 + 44});  // inside "now"
    Tap({640 + 50, 360});       // inside the text, outside every link
    EXPECT_THAT(m_clicks, testing::ElementsAre("Rich:p1", "Rich:p2", "normal:Rich"));
    // The box from the centre of the screen: the text is centred there.
    ASSERT_EQ(m_rects.size(), 2u);
    EXPECT_NEAR(m_rects[0].x, -85, 1e-3f);
    EXPECT_NEAR(m_rects[0].y, 38, 1e-3f);
    EXPECT_EQ(glm::vec2(m_rects[0].z, m_rects[0].w), glm::vec2(20, 12));

    // Without a handler of its own the client's global one is called.
    m_text->onHrefClick = {};
    std::vector<std::string> global;
    RichText::onHrefClickGlobal() = [&](engine::RectTransform*, std::string name, glm::vec4) {
        global.push_back(name);
    };
    Tap({640 - 75, 360 + 44});
    EXPECT_THAT(global, testing::ElementsAre("p1"));
}

TEST_F(RichTextTest, TheSameTextTwiceRebuildsNothing) {
    Show("go <sup=p1>town</sup> " + kGem);
    engine::Image* picture = m_text->imageInfos().at(0).image.Get();
    // The shown text has lost its link tags, so sameness has to be judged by the original;
    // otherwise the mesh and the pictures would be marked for rebuilding.
    m_text->SetText("go <sup=p1>town</sup> " + kGem);
    EXPECT_FALSE(m_text->isVerticesDirty());
    EXPECT_FALSE(m_text->isImageDirty());
    Frames(2);
    EXPECT_EQ(m_text->imageInfos().at(0).image.Get(), picture);
}

TEST_F(RichTextTest, FewerPicturesGiveTheirImagesBackAndKeepTheFirst) {
    Show(kGem + kGem + kGem);
    engine::Image* first = m_text->imageInfos().at(0).image.Get();
    engine::Image* second = m_text->imageInfos().at(1).image.Get();
    EXPECT_EQ(m_text->spareImages(), 0u);
    // One picture is still needed, so the first image stays in place. The other two go to the
    // pool, where they are hidden by a scale of 0 instead of being destroyed, with no sprite load
    // left pending.
    Show("x" + kGem);
    EXPECT_EQ(m_text->spareImages(), 2u);
    EXPECT_EQ(m_text->imageInfos().at(0).image.Get(), first);
    EXPECT_EQ(ScaleOf(second), glm::vec3(0.0f));
    EXPECT_EQ(PositionOf(second), glm::vec2(0.0f));
    EXPECT_FALSE(second->gameObject()->GetComponent<ImageAnimation>()->loadPending());
    // A link then takes its underline from the pool instead of making one.
    Show("<sup=a>abc</sup>");
    // The gem's image goes back, making three spare, and the underline takes one. Three letters of
    // 5 make it 15 wide.
    EXPECT_EQ(m_text->spareImages(), 2u);
    EXPECT_EQ(ScaleOf(Underlines(m_text->hrefInfos().at(0)).at(0)), glm::vec3(15, 1.5f, 1));
    Show("");
    EXPECT_EQ(m_text->spareImages(), 3u);
    EXPECT_EQ(m_text->text(), "");
}

TEST_F(RichTextTest, WithoutUnderlinesNoneIsDrawnAndPlacedOnesStay) {
    m_text->showUnderline = false;
    Show("<sup=a>abc</sup>");
    EXPECT_TRUE(m_text->hrefInfos().at(0).underlines.empty());
    m_text->showUnderline = true;
    Show("<sup=a>abcd</sup>");
    engine::Image* line = Underlines(m_text->hrefInfos().at(0)).at(0);
    m_text->showUnderline = false;
    // The link is now 10 wide, but with underlines off the old line is left at 20. It is taken
    // back once the plain text leaves its link entry unused.
    Show("<sup=a>ab</sup>");
    EXPECT_EQ(ScaleOf(line), glm::vec3(20, 1.5f, 1));  // where it was
    Show("plain");
    EXPECT_EQ(ScaleOf(line), glm::vec3(0.0f));  // its link went out of use
}

TEST_F(RichTextTest, ScriptsSetTheTextAndTheHandlers) {
    Expose("rich", m_text);
    ASSERT_TRUE(Run(R"(
        local rich = objects.rich
        rich.text = "see <sup=item:7>sword</sup>"
        calls[#calls + 1] = rich.text
        calls[#calls + 1] = rich.textOriginal
        rich.showUnderline = false
        calls[#calls + 1] = tostring(rich.showUnderline)
        rich.onHrefClick = function(source, param, rect)
            calls[#calls + 1] = source.gameObject.name .. "=" .. param .. "@" .. rect.z
        end
        RichText.onHrefClickGlobal = function() end
        calls[#calls + 1] = tostring(RichText.onHrefClickGlobal ~= nil)
        rich.onNormalClick = function(go) calls[#calls + 1] = "normal " .. go.name end
    )"));
    // The script sets the text without Show, so the two frames are run here before the link can be
    // hit.
    Frames(2);
    // "sword" starts after four characters, at -80, and is 25 wide, so -70 is inside it. The
    // second tap, 40 below the centre, is on the text's area but under its one line.
    Tap({640 - 100 + 30, 360 + 44});
    Tap({640, 360 - 40});
    EXPECT_EQ(Calls(),
              "see sword,see <sup=item:7>sword</sup>,false,true,Rich=item:7@25,normal Rich");
    // The script's handlers replaced the ones set in the constructor, so the C++ list stays empty.
    EXPECT_THAT(m_clicks, testing::ElementsAre());
}

TEST(RichTextParserTest, ReusesEntriesAndClearsTheRest) {
    std::vector<HrefInfo> links;
    EXPECT_EQ(richtext::ParseLinks("<sup=a>1</sup><sup=b>2</sup>", links), "12");
    ASSERT_EQ(links.size(), 2u);
    // The box is put in by hand to show that the next parse, which finds one link, clears the
    // unused second entry fully.
    links[1].boxes.push_back({0, 0, 1, 1});
    EXPECT_EQ(richtext::ParseLinks("你<sup=c>好</sup>", links), "你好");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].name, "c");
    EXPECT_EQ(links[0].startIndex, 4);  // characters, not bytes
    EXPECT_EQ(links[0].endIndex, 7);
    EXPECT_EQ(links[1].endIndex, 0);
    EXPECT_TRUE(links[1].name.empty());
    EXPECT_TRUE(links[1].boxes.empty());

    // A broken sequence before a link joins the link's first bytes into one character, as
    // the text decodes it: the link starts after that character.
    EXPECT_EQ(richtext::ParseLinks("\xE4<sup=a>\xBD\xA0x</sup>", links), "\xE4\xBD\xA0x");
    // The joined character takes vertices 0 to 3, so the link is left with "x" alone, 4 to 7.
    EXPECT_EQ(links[0].startIndex, 4);
    EXPECT_EQ(links[0].endIndex, 7);

    std::vector<ImageInfo> images;
    richtext::ParseImages("é<quad name=noatlas size=1 width=1/><quad name=a#b#c size=1 width=1/>",
                          images);
    ASSERT_EQ(images.size(), 2u);
    // "é" is two bytes but one character, so the tag after it takes vertices 4 to 7.
    EXPECT_EQ(images[0].endIndex, 7);
    EXPECT_EQ(images[0].spriteAtlas, "noatlas");
    // Without a # the whole name is the atlas. With two of them, as in the next picture, the part
    // after the second is dropped.
    EXPECT_EQ(images[0].spriteName, "");
    EXPECT_EQ(images[1].spriteAtlas, "a");
    EXPECT_EQ(images[1].spriteName, "b");
    // An empty text keeps both entries in the list and marks them spare.
    richtext::ParseImages("", images);
    EXPECT_EQ(images[0].endIndex, 0);
    EXPECT_EQ(images[1].endIndex, 0);
}

}  // namespace
