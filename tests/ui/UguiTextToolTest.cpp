/*
 * Checks the rich text helpers that wrap text in colour tags, close tags left open and turn lines
 * into columns. The cases are plain input and output pairs without fixture or engine state.
 */
#include <string>

#include <gtest/gtest.h>

#include "ui/widgets/UguiTextTool.h"

namespace {

TEST(UguiTextToolTest, QualityAndColourTags) {
    struct Case {
        std::string actual;
        std::string expected;
    };
    // Quality 10 is the highest index with a colour entry; 11 and -1 give the fixed overflow
    // string. Colour channels are scaled to 255 and rounded: 0.5 gives 127.5 and so 80 in hex,
    // 0.0392 gives 9.996 and so 0A. The 24-bit form leaves out alpha, while the 32-bit form
    // appends 0.2 as 33.
    const Case cases[] = {
        {UguiTextTool::QualityText("Sword", 0), "<color=#ffffff>Sword</color>"},
        {UguiTextTool::QualityText("Sword", 4), "<color=#ff8b0f>Sword</color>"},
        {UguiTextTool::QualityText("Sword", 10), "<color=#undefine4>Sword</color>"},
        {UguiTextTool::QualityText("Sword", 11), "<color=#quality_overflow</color>"},
        {UguiTextTool::QualityText("Sword", -1), "<color=#quality_overflow</color>"},
        {UguiTextTool::ColorText24("x", {1, 0.5f, 0, 0.2f}), "<color=#FF8000>x</color>"},
        {UguiTextTool::ColorText32("x", {1, 0.5f, 0, 0.2f}), "<color=#FF800033>x</color>"},
        // Channels outside 0 to 1 are clamped.
        {UguiTextTool::ColorText24("", {2, -1, 0.0392f, 1}), "<color=#FF000A></color>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
    EXPECT_EQ(UguiTextTool::defaultQuality()[1], "45dd45");
}

TEST(UguiTextToolTest, FixRichTextClosesWhatIsLeftOpen) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Missing closing tags are added innermost first and without the opening tag's value. Closing
    // tags with no partner stay as they are.
    const Case cases[] = {
        {"<color=#fff>a<color=#000>b</color>", "<color=#fff>a<color=#000>b</color></color>"},
        {"<size=3><b><i>x", "<size=3><b><i>x</b></i></size>"},
        {"<b>x</b>", "<b>x</b>"},
        {"x</b></b>", "x</b></b>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UguiTextTool::FixRichText(c.text), c.expected) << c.text;
    }
}

TEST(UguiTextToolTest, VerticalWordsTurnLinesIntoColumns) {
    // Output line n collects the nth character of each input line. Shorter lines are filled with a
    // space, so c is followed by one. Characters are counted whole, not by their UTF-8 bytes, as
    // the next case shows.
    EXPECT_EQ(UguiTextTool::ConvertToVerticalWord("abc\nde"), "ad\nbe\nc \n");
    EXPECT_EQ(UguiTextTool::ConvertToVerticalWord("你好\n世"), "你世\n好 \n");
    EXPECT_EQ(UguiTextTool::ConvertToVerticalWord(""), "");
    EXPECT_EQ(UguiTextTool::ConvertToVerticalWord("\n"), "");
}

}  // namespace
