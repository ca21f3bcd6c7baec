/*
 * Checks trimming, lower-casing, case-blind comparison and the space test on plain ASCII, and that
 * bytes outside ASCII pass through unchanged.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/core/AsciiText.h"

namespace {

using engine::AsciiText;

TEST(AsciiTextTest, TrimTakesOnlyTheGivenCharactersFromBothEnds) {
    struct Case {
        std::string_view text;
        std::string_view chars;
        std::string_view expected;
    };
    // The two character sets differ on line ends: kSpace strips them, kBlank takes spaces and tabs
    // but leaves "\r\n". Text made up wholly of trimmed characters becomes empty.
    const Case cases[] = {
        {" \t\n\v\f\r 42 \r\n", AsciiText::kSpace, "42"},
        {"\t bytes=0-9 \t", AsciiText::kBlank, "bytes=0-9"},
        {" a b ", AsciiText::kSpace, "a b"},
        {"\r\nkept\r\n", AsciiText::kBlank, "\r\nkept\r\n"},
        {" \t \n", AsciiText::kSpace, ""},
        {"", AsciiText::kSpace, ""},
        {"\xC2\xA0x\xC2\xA0", AsciiText::kSpace, "\xC2\xA0x\xC2\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsciiText::Trim(c.text, c.chars), c.expected) << '"' << c.text << '"';
    }
}

TEST(AsciiTextTest, CaseMappingTouchesOnlyAsciiLetters) {
    EXPECT_EQ(AsciiText::Lower("Assets/UGUI/Atlas_9.unity3d"), "assets/ugui/atlas_9.unity3d");
    EXPECT_EQ(AsciiText::Lower("\xC3\x84[@`{"), "\xC3\x84[@`{");
    EXPECT_TRUE(AsciiText::EqualsIgnoreCase("Content-Type", "content-TYPE"));
    EXPECT_TRUE(AsciiText::EqualsIgnoreCase("", ""));
    EXPECT_FALSE(AsciiText::EqualsIgnoreCase("bytes", "byte"));
    // '[' is 0x5B and '{' is 0x7B, apart by the same 0x20 as 'A' and 'a', so folding by that bit
    // without a letter check would call them equal.
    EXPECT_FALSE(AsciiText::EqualsIgnoreCase("[", "{"));
    EXPECT_TRUE(AsciiText::IsSpace('\v'));
    EXPECT_FALSE(AsciiText::IsSpace('\0'));
}

}  // namespace
