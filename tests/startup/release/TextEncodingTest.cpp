/*
 * Checks TextEncoding::Convert, which turns bytes of one numbered code page into another. Three
 * outcomes are covered: a clean conversion, a conversion with replacement characters, and an
 * unknown code page, where the source comes back unchanged and an error is logged. The fixture
 * captures the log, so the tests can tell the last outcome from the others.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log/Log.h"

#include "startup/release/TextEncoding.h"
#include "tests/support/LogCapture.h"

using engine::LogType;
using Bytes = std::vector<uint8_t>;

namespace {

// Copies the bytes as they are, without checking them, so it also serves for text that is not
// UTF-8, such as "caf\xE9".
Bytes Utf8Bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

class TextEncodingTest : public ::testing::Test {
protected:
    testsupport::LogCapture m_log;
};

TEST_F(TextEncodingTest, EncodingConvertBetweenCodePages) {
    const Bytes utf8 = Utf8Bytes("提示");
    const Bytes gbk = {0xCC, 0xE1, 0xCA, 0xBE};
    const Bytes utf16le = {0xD0, 0x63, 0x3A, 0x79};
    const Bytes utf16be = {0x63, 0xD0, 0x79, 0x3A};
    EXPECT_EQ(TextEncoding::Convert(utf8, 65001, 936), gbk);
    EXPECT_EQ(TextEncoding::Convert(gbk, 936, 65001), utf8);
    // For these two characters 54936 gives the same bytes as 936; the next test shows where the
    // two differ.
    EXPECT_EQ(TextEncoding::Convert(utf8, 65001, 54936), gbk);
    EXPECT_EQ(TextEncoding::Convert(utf8, 65001, 1200), utf16le);
    EXPECT_EQ(TextEncoding::Convert(utf16be, 1201, 936), gbk);
    EXPECT_EQ(TextEncoding::Convert(Utf8Bytes("caf\xC3\xA9"), 65001, 1252), Utf8Bytes("caf\xE9"));
    EXPECT_EQ(TextEncoding::Convert(Utf8Bytes("caf\xE9"), 28591, 65001), Utf8Bytes("caf\xC3\xA9"));
    EXPECT_EQ(TextEncoding::Convert({}, 936, 65001), Bytes{});
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(TextEncodingTest, EncodingConvertReplacesWhatItCannotReadOrWrite) {
    struct Case {
        Bytes source;
        int from;
        int to;
        Bytes expected;
    };
    // 0xFF cannot occur in UTF-8, so it is read as U+FFFD. Code page 936 cannot write that and
    // puts "?", while 54936 can, as the four bytes 84 31 A4 37. In the last row C0 and AF are each
    // replaced on their own, which gives two U+FFFD.
    const Case cases[] = {
        // a character the target lacks becomes "?"
        {Utf8Bytes("a提b"), 65001, 20127, Utf8Bytes("a?b")},
        // a bad source byte becomes U+FFFD, which GBK lacks in turn
        {{'a', 0xFF, 'b'}, 65001, 936, Utf8Bytes("a?b")},
        {{'a', 0xFF, 'b'}, 65001, 54936, {'a', 0x84, 0x31, 0xA4, 0x37, 'b'}},
        {{'a', 0x81}, 936, 65001, Utf8Bytes("a\xEF\xBF\xBD")},
        // an odd byte at the end of UTF-16, and an unpaired surrogate
        {{'a', 0, 'b'}, 1200, 65001, Utf8Bytes("a\xEF\xBF\xBD")},
        {{0x00, 0xD8, 'b', 0},
         1200,
         65001,
         Utf8Bytes("\xEF\xBF\xBD"
                   "b")},
        // invalid UTF-8 to UTF-8 is cleaned
        {{0xC0, 0xAF, 'x'}, 65001, 65001, Utf8Bytes("\xEF\xBF\xBD\xEF\xBF\xBDx")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextEncoding::Convert(c.source, c.from, c.to), c.expected)
            << c.from << " -> " << c.to;
    }
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(TextEncodingTest, EncodingConvertWithAnUnknownCodePageReturnsTheSource) {
    const Bytes source = Utf8Bytes("提示");
    EXPECT_EQ(TextEncoding::Convert(source, 65001, 12345), source);
    EXPECT_TRUE(m_log.Contains(LogType::Error,
                               "EncodingConvert failed: source code page=65001, dest code "
                               "page=12345 \ncode page 12345 is not supported"));
    // Without this the count at the end would be 2, as it would include the first error.
    m_log.Clear();
    EXPECT_EQ(TextEncoding::Convert(source, -1, 936), source);
    EXPECT_TRUE(m_log.Contains(LogType::Error,
                               "EncodingConvert failed: source code page=-1, dest code "
                               "page=936 \ncode page -1 is not supported"));
    EXPECT_EQ(m_log.Count(LogType::Error), 1u);
}

}  // namespace
