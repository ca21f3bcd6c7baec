/*
 * Feeds tables of text to the Utility parsers and compares each result with the value written
 * beside it. The scalar and list parsers receive a fallback from the test loop, and a refused text
 * shows up as that fallback in the result. The vector and rectangle parsers have no fallback: an
 * unreadable part becomes zero, while a wrong number of parts gives a zero result, an error text
 * and a log line. LogCapture is in place for those calls so that the log can be checked next to
 * the returned value.
 */
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log/Log.h"

#include "tests/support/LogCapture.h"
#include "util/Utility.h"

using engine::LogType;
using testsupport::LogCapture;

namespace {

// One row of a parser table. T is the parser's own result type, so results are compared without
// conversion; a row for refused text carries the fallback that the loop passes.
template <typename T>
struct ParseCase {
    const char* source;
    T expected;
};

}  // namespace

// The fallback is -1, and no readable row has that value, so a refusal cannot be mistaken for a
// parsed number.
TEST(UtilityParse, IntegersAcceptSpaceAndOneSignWithinRange) {
    // The limits are tested in pairs: 2147483647 is read, and 2147483648, one more, must give the
    // fallback and not a wrapped or clamped value.
    const std::vector<ParseCase<int>> cases = {
        {"42", 42},
        {" 42 ", 42},
        {"\t-7\r\n", -7},
        {"\v\f+5", 5},
        {"007", 7},
        {"-0", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", -1},
        {"-2147483649", -1},
        {"99999999999999999999999", -1},
        {"", -1},
        {"   ", -1},
        {"+", -1},
        {"-", -1},
        {"+-5", -1},
        {"--5", -1},
        {"- 5", -1},
        {"4 2", -1},
        {"1.0", -1},
        {"1e3", -1},
        {"0x10", -1},
        {"1,000", -1},
        {"12x", -1},
        {"\xef\xbc\x91", -1},  // a full-width digit one
        {"\xc2\xa0"
         "1",
         -1},  // no-break space is not white space here
    };
    for (const auto& c : cases) {
        // The source is printed in quotes because several rows differ only in white space, which
        // would not show in a failure message.
        EXPECT_EQ(Utility::TryPraseVal(c.source, -1), c.expected) << '"' << c.source << '"';
    }
}

// Here the fallback is 3, which no readable row uses. 2147483648, too large for the int parser,
// has to be read in full.
TEST(UtilityParse, LongsCoverTheSixtyFourBitRange) {
    // 18446744073709551616 is 2 to the power 64: an accumulator that wraps would end at 0, so this
    // row catches an overflow that leaves no odd sign behind.
    const std::vector<ParseCase<int64_t>> cases = {
        {" 12 ", 12},
        {"2147483648", 2147483648LL},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
        {"+9223372036854775807", INT64_MAX},
        {"9223372036854775808", 3},
        {"-9223372036854775809", 3},
        {"18446744073709551616", 3},
        {"12.5", 3},
        {"", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::TryPraseLong(c.source, 3), c.expected) << '"' << c.source << '"';
    }
}

// Results are compared exactly, without a tolerance, so the parser must round to the same float as
// the compiler does for the literal: "0.1" has to give precisely 0.1f.
TEST(UtilityParse, FloatsTakeDecimalPointAndExponentOnlyWhenFinite) {
    const float fallback = -99.0f;
    // Text for infinity or NaN counts as unreadable, and so does 1e39, which lies above FLT_MAX.
    // Too small is treated differently from too large: 1e-50 is a valid zero.
    const std::vector<ParseCase<float>> cases = {
        {"1.5", 1.5f},
        {" -2.25 ", -2.25f},
        {"+3", 3.0f},
        {"1e3", 1000.0f},
        {"1E-2", 0.01f},
        {"2.5e+1", 25.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"0.1", 0.1f},
        {"3.4028235e38", FLT_MAX},
        {"1e-40", 1e-40f},  // subnormal, still
                            // representable
        {"1e-50", 0.0f},    // too small: rounds to zero rather than failing
        {"1e39", fallback},
        {"-1e39", fallback},
        {"", fallback},
        {" ", fallback},
        {".", fallback},
        {"1,5", fallback},
        {"1e", fallback},
        {"1.5f", fallback},
        {"0x1p3", fallback},
        {"nan", fallback},
        {"NaN", fallback},
        {"inf", fallback},
        {"-Infinity", fallback},
        {"+-1", fallback},
        {"- 1", fallback},
        {"1 2", fallback},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::TryPraseFloat(c.source, fallback), c.expected) << '"' << c.source << '"';
    }
    // Negative zero compares equal to zero, so the table could not tell them apart; only the sign
    // bit shows that the minus survived, also when -1e-50 rounds to zero.
    EXPECT_TRUE(std::signbit(Utility::TryPraseFloat("-0", fallback)));
    EXPECT_TRUE(std::signbit(Utility::TryPraseFloat("-1e-50", fallback)));
}

// With just two possible results the default has to vary by row. Where expected differs from the
// default, the text was really read; "abc" appears with both defaults to show that it is passed
// through.
TEST(UtilityParse, BoolsAreWordsOrPositiveIntegers) {
    struct Case {
        const char* source;
        bool defaultVal;
        bool expected;
    };
    // "-1" and "0" are readable integers and give false even with a default of true. "99999999999"
    // does not fit an int, so it falls back like any unreadable word.
    const std::vector<Case> cases = {
        {"TRUE", false, true},    {"true", false, true},
        {" False ", true, false}, {"fAlSe", true, false},
        {"2", false, true},       {"0", true, false},
        {"-1", true, false},      {" +1 ", false, true},
        {"abc", true, true},      {"abc", false, false},
        {"", true, true},         {"tru", false, false},
        {"1.5", true, true},      {"99999999999", true, true},
        {"yes", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::TryPraseBool(c.source, c.defaultVal), c.expected)
            << '"' << c.source << "\" default " << c.defaultVal;
    }
}

// An unreadable part is replaced by the fallback 9 and not dropped, so positions are kept:
// "1,2,,x,3" gives five entries with 9 in the third and fourth place.
TEST(UtilityParse, ValsGiveOneEntryPerPart) {
    struct Case {
        const char* source;
        char separator;
        std::vector<int> expected;
    };
    // Empty text still counts as one part and gives {9}. "1;2" split at a comma is also a single
    // part, and that part is no integer.
    const std::vector<Case> cases = {
        {"1,2,3", ',', {1, 2, 3}},
        {"1,2,,x,3", ',', {1, 2, 9, 9, 3}},
        {" 1 , -2 ", ',', {1, -2}},
        {"", ',', {9}},
        {"5", ',', {5}},
        {",,", ',', {9, 9, 9}},
        {"1;2", ';', {1, 2}},
        {"1;2", ',', {9}},
        {"2147483648|1", '|', {9, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::TryPraseVals(c.source, c.separator, 9), c.expected)
            << '"' << c.source << '"';
    }
}

// Each row has an acceptable number of parts, so none may report an error, even where a part such
// as "abc" is unreadable and becomes 0. Empty text is accepted as zero too, whereas "()" fails in
// the next test.
TEST(UtilityParse, Vec2ReadsTwoPartsInOptionalParentheses) {
    struct Case {
        const char* source;
        char separator;
        glm::vec2 expected;
    };
    const std::vector<Case> cases = {
        {"(1.5,2)", ',', {1.5f, 2.0f}},
        {"1.5,2", ',', {1.5f, 2.0f}},
        {"((-1,2e1))", ',', {-1.0f, 20.0f}},
        {"(1,2", ',', {1.0f, 2.0f}},
        {")1,2(", ',', {1.0f, 2.0f}},
        {"( 1 , 2 )", ',', {1.0f, 2.0f}},
        {"abc,2", ',', {0.0f, 2.0f}},
        {",", ',', {0.0f, 0.0f}},
        {"3;4", ';', {3.0f, 4.0f}},
        // Only parentheses at the very ends go: the space keeps "(1" from reading.
        {" (1,2)", ',', {0.0f, 2.0f}},
        {"", ',', {0.0f, 0.0f}},
    };
    // One capture spans the whole loop, so the count after it covers every row.
    LogCapture capture;
    for (const auto& c : cases) {
        // Starting with text in the string proves that a successful parse clears it, and does not
        // merely leave it alone.
        std::string error = "stale";
        EXPECT_EQ(Utility::TryPraseVec2(c.source, c.separator, &error), c.expected)
            << '"' << c.source << '"';
        EXPECT_EQ(error, "") << c.source;
    }
    EXPECT_EQ(capture.Count(LogType::Error), 0u);
}

// The message must quote the source before parentheses are stripped: "(1,2,3)" is reported with
// them, although the parser removes them before it splits.
TEST(UtilityParse, WrongPartCountsFailWithTheSourceAsGiven) {
    struct Case {
        int parts;
        const char* source;
        char separator;
        const char* message;
    };
    const std::vector<Case> cases = {
        {2, "1,2,3", ',', "TryPraseVec2 error: 1,2,3"},
        {2, "(1,2,3)", ',', "TryPraseVec2 error: (1,2,3)"},
        {2, "1", ',', "TryPraseVec2 error: 1"},
        {2, "()", ',', "TryPraseVec2 error: ()"},
        {2, "1,2", ';', "TryPraseVec2 error: 1,2"},
        {3, "1,2", ',', "TryPraseVec3 error: 1,2"},
        {3, "(1,2,3,4)", ',', "TryPraseVec3 error: (1,2,3,4)"},
        {4, "1,2,3", ',', "TryPraseRect error: 1,2,3"},
        {4, "1,2,3,4,5", ',', "TryPraseRect error: 1,2,3,4,5"},
    };
    for (const auto& c : cases) {
        // A new capture for each row makes the later check for a single line apply to this row
        // alone.
        LogCapture capture;
        std::string error;
        // The number of parts picks the parser. The error string is passed to each of them, so the
        // checks after the switch are shared.
        switch (c.parts) {
            case 2:
                EXPECT_EQ(Utility::TryPraseVec2(c.source, c.separator, &error), glm::vec2(0.0f));
                break;
            case 3:
                EXPECT_EQ(Utility::TryPraseVec3(c.source, c.separator, &error), glm::vec3(0.0f));
                break;
            default:
                EXPECT_EQ(Utility::TryPraseRect(c.source, c.separator, &error), engine::Rect());
                break;
        }
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(capture.Contains(LogType::Error, c.message)) << c.message;
        EXPECT_EQ(capture.lines().size(), 1u) << c.message;
    }
    // The error text is optional.
    LogCapture capture;
    // Without an error string the failure must still be logged and still return zero.
    EXPECT_EQ(Utility::TryPraseVec3("1", ','), glm::vec3(0.0f));
    EXPECT_TRUE(capture.Contains(LogType::Error, "TryPraseVec3 error: 1"));
}

TEST(UtilityParse, Vec3AndRectReadTheirParts) {
    std::string error = "stale";
    EXPECT_EQ(Utility::TryPraseVec3("(1,-2.5,3e2)", ',', &error), glm::vec3(1.0f, -2.5f, 300.0f));
    EXPECT_EQ(error, "");
    // An unreadable middle part becomes 0 while its neighbours keep their places.
    EXPECT_EQ(Utility::TryPraseVec3("1|x|3", '|'), glm::vec3(1.0f, 0.0f, 3.0f));

    // Minimum corner, then maximum corner.
    const engine::Rect rect = Utility::TryPraseRect("(1,2,4,6)", ',', &error);
    // The source gives two corners but Rect takes a size: from (1,2) to (4,6) the width is 4 - 1 =
    // 3 and the height 6 - 2 = 4.
    EXPECT_EQ(rect, engine::Rect(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(rect.xMax(), 4.0f);
    EXPECT_EQ(rect.yMax(), 6.0f);
    EXPECT_EQ(error, "");
    // Corners given the wrong way round are kept as given.
    EXPECT_EQ(Utility::TryPraseRect("4,6,1,2", ','), engine::Rect(4.0f, 6.0f, -3.0f, -4.0f));
    EXPECT_EQ(Utility::TryPraseRect("", ','), engine::Rect());
}
