/*
 * Pins the exact text of Utility's formatting helpers and the matching rules of its substring
 * helpers. The tests are tables of inputs and expected strings, chosen around unit limits,
 * rounding ties, empty arguments and overlapping matches.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Hash128.h"

#include "util/Utility.h"

// The unit is chosen before rounding, so 1048575 bytes stay in KB and show as 1024.0KB. 1280 /
// 1024 is exactly 1.25 and rounds up to 1.3. MB is the largest unit, even for INT64_MAX.
TEST(UtilityFormat, ByteCountsUseOneDecimalRoundedHalfAwayFromZero) {
    struct Case {
        int64_t bytes;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1.0KB"},
        {1536, "1.5KB"},
        {1075, "1.0KB"},  // 1.0498...
        {1076, "1.1KB"},  // 1.0507...
        // Exact ties: half-to-even would give 1.2, 2.2 and 1.2.
        {1280, "1.3KB"},
        {2304, "2.3KB"},
        {1792, "1.8KB"},
        {1048575, "1024.0KB"},
        {1048576, "1.0MB"},
        {5347738, "5.1MB"},
        {1310720, "1.3MB"},
        {INT64_MAX, "8796093022208.0MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::FormatSimpleByteCount(c.bytes), c.expected) << c.bytes;
    }
}

// Smaller units are dropped, not rounded: 3661 seconds lose their last second, and 172799 stays at
// 1 day 23 hours although one second is missing to 2 days. A second unit of zero is still shown.
TEST(UtilityFormat, TimesShowTheTwoLargestUnitsTruncated) {
    struct Case {
        int64_t seconds;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {0, "0秒"},          {59, "59秒"},          {60, "1分0秒"},        {3599, "59分59秒"},
        {3600, "1小时0分"},  {3661, "1小时1分"},    {86399, "23小时59分"}, {86400, "1天0小时"},
        {90061, "1天1小时"}, {172799, "1天23小时"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::FormatSimpleTime(c.seconds), c.expected) << c.seconds;
    }
}

TEST(UtilityFormat, VersionIsTheDateAsHexSeconds) {
    // Days are counted as month * 31 + day: 3 * 31 + 15 = 108. Then 108 * 86400 + 37230 seconds
    // for 10:20:30 is 9368430, or 8ef36e in hex. The year and the milliseconds add nothing.
    EXPECT_EQ(Utility::FormatVersionByDataTime({2024, 3, 15, 10, 20, 30, 456}), "8ef36e");
    EXPECT_EQ(Utility::FormatVersionByDataTime({2024, 12, 31, 23, 59, 59, 999}), "2149dff");
    EXPECT_EQ(Utility::FormatVersionByDataTime({}), "0");
}

TEST(UtilityFormat, Hash128FromDateIsItsHashText) {
    const std::string text = Utility::FormatHash128ByDataTime({2024, 3, 15, 10, 20, 30, 456});
    EXPECT_EQ(text, "000316a3000005e6000007ee000001c8");
    // The four words are year and month, day and hour, minute and second, and milliseconds, each
    // pair joined in decimal. Each word takes eight hex digits: 202403 is 000316a3.
    EXPECT_EQ(engine::Hash128::Parse(text), engine::Hash128(202403, 1510, 2030, 456));
    EXPECT_EQ(Utility::FormatHash128ByDataTime({2024, 12, 31, 23, 59, 59, 999}),
              "000316ac00000c3300001747000003e7");
}

// The search goes on after the end of a match, so "aaa" holds "aa" once. An empty substring counts
// as 0.
TEST(UtilityFormat, SubStringsCountNonOverlappingFromTheLeft) {
    struct Case {
        const char* sources;
        const char* subString;
        int expected;
    };
    const std::vector<Case> cases = {
        {"aaaa", "aa", 2}, {"aaa", "aa", 1},      {"abcabc", "abc", 2}, {"abc", "", 0},
        {"", "", 0},       {"", "a", 0},          {"a,b,,c", ",", 3},   {"ab", "abc", 0},
        {"xaxa", "ax", 1}, {"我们我们", "们", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::TotalSubStringCount(c.sources, c.subString), c.expected)
            << '"' << c.sources << "\" / \"" << c.subString << '"';
    }
}

// In "aaa" the first two letters become "b" and the last one stays, giving "ba". An empty search
// text leaves the input unchanged.
TEST(UtilityFormat, ReplaceAllReplacesNonOverlappingFromTheLeftAndNeverRescans) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"预计{0}后开放", "{0}", "3秒", "预计3秒后开放"},
        {"{0}{0} {1}", "{0}", "x", "xx {1}"},  // other braces stay
        {"aaa", "aa", "b", "ba"},
        {"{0}", "{0}", "{0}{0}", "{0}{0}"},  // replaced text is not searched again
        {"abc", "", "x", "abc"},
        {"assets/script/game/ui.unity3d", ".unity3d", "", "assets/script/game/ui"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::ReplaceAll(c.text, c.from, c.to), c.expected) << c.text;
    }
}
