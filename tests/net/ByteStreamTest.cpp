/*
 * Checks the byte layout shared by WriteByteStream and ReadByteStream: big-endian integers and
 * floats, and text as a 16-bit byte count followed by UTF-8. A table of encodings drives the
 * static calls, which take a buffer and an offset. The cursor objects are tested by writing a
 * sequence and reading it back in the same order, since the layout carries no type tags. The
 * failure tests fix which exception a refused access raises and that buffer and cursor stay as
 * they were.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/ReadByteStream.h"
#include "net/WriteByteStream.h"
#include "tests/support/LogCapture.h"

using GameNet::ByteStream;
using GameNet::ReadByteStream;
using GameNet::WriteByteStream;

namespace {

using Bytes = std::vector<uint8_t>;

// `write` returns the number of bytes it stored at the given offset, `expected` holds those bytes
// alone, and `checkRead` decodes them from the same buffer and offset.
struct EncodingCase {
    const char* name;
    std::function<int32_t(std::span<uint8_t>, int32_t)> write;
    Bytes expected;
    std::function<void(std::span<const uint8_t>, int32_t)> checkRead;
};

// The expected bytes are spelled out, so a mistake made alike in writer and reader cannot cancel
// out. For -2.5f, that is -1.25 times 2: sign 1, biased exponent 128, fraction .25, giving C0 20
// 00 00.
std::vector<EncodingCase> EncodingCases() {
    return {
        {"byte 255",
         [](auto b, int32_t o) { return WriteByteStream::WriteByte(b, 255, o); },
         {0xFF},
         [](auto b, int32_t o) { EXPECT_EQ(ReadByteStream::ReadByte(b, o), 255); }},
        {"int16 0x1234",
         [](auto b, int32_t o) { return WriteByteStream::WriteInt16(b, 0x1234, o); },
         {0x12, 0x34},
         [](auto b, int32_t o) { EXPECT_EQ(ReadByteStream::ReadInt16(b, o), 0x1234); }},
        {"int16 -2",
         [](auto b, int32_t o) { return WriteByteStream::WriteInt16(b, -2, o); },
         {0xFF, 0xFE},
         [](auto b, int32_t o) { EXPECT_EQ(ReadByteStream::ReadInt16(b, o), -2); }},
        {"int32 1",
         [](auto b, int32_t o) { return WriteByteStream::WriteInt32(b, 1, o); },
         {0x00, 0x00, 0x00, 0x01},
         [](auto b, int32_t o) { EXPECT_EQ(ReadByteStream::ReadInt32(b, o), 1); }},
        {"int32 min",
         [](auto b, int32_t o) { return WriteByteStream::WriteInt32(b, INT32_MIN, o); },
         {0x80, 0x00, 0x00, 0x00},
         [](auto b, int32_t o) { EXPECT_EQ(ReadByteStream::ReadInt32(b, o), INT32_MIN); }},
        {"float 1.0",
         [](auto b, int32_t o) { return WriteByteStream::WriteFloat(b, 1.0f, o); },
         {0x3F, 0x80, 0x00, 0x00},
         [](auto b, int32_t o) { EXPECT_EQ(ReadByteStream::ReadFloat(b, o), 1.0f); }},
        {"float -2.5",
         [](auto b, int32_t o) { return WriteByteStream::WriteFloat(b, -2.5f, o); },
         {0xC0, 0x20, 0x00, 0x00},
         [](auto b, int32_t o) { EXPECT_EQ(ReadByteStream::ReadFloat(b, o), -2.5f); }},
        {"text abc",
         [](auto b, int32_t o) { return WriteByteStream::WriteString(b, "abc", o); },
         {0x00, 0x03, 'a', 'b', 'c'},
         [](auto b, int32_t o) {
             // Starting at -1 shows that the call sets the count, which includes the prefix: 2 + 3
             // = 5.
             int32_t count = -1;
             EXPECT_EQ(ReadByteStream::ReadString(b, o, count), "abc");
             EXPECT_EQ(count, 5);
         }},
        {"empty text",
         [](auto b, int32_t o) { return WriteByteStream::WriteString(b, "", o); },
         {0x00, 0x00},
         [](auto b, int32_t o) {
             int32_t count = -1;
             EXPECT_EQ(ReadByteStream::ReadString(b, o, count), "");
             EXPECT_EQ(count, 2);
         }},
        // One character, three UTF-8 bytes: the prefix counts bytes.
        {"text of one three-byte character",
         [](auto b, int32_t o) { return WriteByteStream::WriteString(b, "\u4E2D", o); },
         {0x00, 0x03, 0xE4, 0xB8, 0xAD},
         [](auto b, int32_t o) {
             int32_t count = -1;
             EXPECT_EQ(ReadByteStream::ReadString(b, o, count), "\u4E2D");
             EXPECT_EQ(count, 5);
         }},
    };
}

TEST(ByteStreamEncoding, StaticWritesStoreBigEndianAndReadBack) {
    for (const EncodingCase& c : EncodingCases()) {
        SCOPED_TRACE(c.name);
        // At offset 3 of a buffer with guard bytes around, to see nothing else is touched.
        Bytes buffer(3 + c.expected.size() + 2, 0xAA);
        // For an int16 row the buffer has 3 + 2 + 2 = 7 bytes, with the value at indexes 3 and 4.
        // The returned size must leave out the offset.
        EXPECT_EQ(c.write(buffer, 3), static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(Bytes(buffer.begin() + 3, buffer.end() - 2), c.expected);
        EXPECT_EQ(buffer[2], 0xAA);
        EXPECT_EQ(buffer.back(), 0xAA);
        c.checkRead(buffer, 3);
    }
}

TEST(ByteStreamEncoding, CursorStreamsRoundTripAndTrackPositions) {
    Bytes buffer(64, 0);
    WriteByteStream writer(buffer);
    writer.WriteByte(7);
    writer.WriteInt16(-300);
    writer.WriteInt32(-123456789);
    writer.WriteFloat(3.25f);
    writer.WriteString("h\u00E9llo");
    // The last two terms are the text: a 2-byte prefix, then 6 bytes for five characters because
    // U+00E9 takes two in UTF-8. The sum is 19.
    EXPECT_EQ(writer.cur(), 1 + 2 + 4 + 4 + 2 + 6);
    EXPECT_EQ(writer.GetWriteLength(), writer.cur());

    ReadByteStream reader(buffer);
    EXPECT_EQ(reader.ReadByte(), 7);
    EXPECT_EQ(reader.ReadInt16(), -300);
    EXPECT_EQ(reader.ReadInt32(), -123456789);
    EXPECT_EQ(reader.ReadFloat(), 3.25f);
    EXPECT_EQ(reader.ReadString(), "h\u00E9llo");
    EXPECT_EQ(reader.cur(), writer.cur());
}

// OffSet moves the start mark and the cursor together, and GetWriteLength is the distance between
// them: here 15 - 10 = 5, with the int32 written earlier not counted. Attach puts both back to 0
// on the new buffer.
TEST(ByteStreamEncoding, WriteLengthCountsFromOffSetAndAttachResets) {
    Bytes buffer(32, 0);
    WriteByteStream writer(buffer);
    writer.WriteInt32(1);
    writer.OffSet(10);
    writer.WriteInt32(5);
    writer.WriteByte(1);
    EXPECT_EQ(writer.offset(), 10);
    EXPECT_EQ(writer.GetWriteLength(), 5);
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((Bytes{buffer.begin() + 10, buffer.begin() + 15}), (Bytes{0, 0, 0, 5, 1}));

    Bytes other(8, 0);
    writer.Attach(other);
    EXPECT_EQ(writer.offset(), 0);
    EXPECT_EQ(writer.cur(), 0);
    writer.WriteInt16(0x0102);
    EXPECT_EQ(other[0], 0x01);

    ReadByteStream reader(buffer);
    reader.OffSet(10);
    EXPECT_EQ(reader.ReadInt32(), 5);
    reader.Attach(other);
    EXPECT_EQ(reader.offset(), 0);
    EXPECT_EQ(reader.cur(), 0);
    EXPECT_EQ(reader.ReadInt16(), 0x0102);
}

// FF FF must be read as 65535; taken as a signed 16-bit value it would be -1. The count then is
// 65535 + 2 = 65537.
TEST(ByteStreamEncoding, TextPrefixIsUnsigned) {
    Bytes buffer(2 + 65535, 'x');
    buffer[0] = 0xFF;
    buffer[1] = 0xFF;
    int32_t count = 0;
    EXPECT_EQ(ReadByteStream::ReadString(buffer, 0, count).size(), 65535u);
    EXPECT_EQ(count, 65537);

    buffer.pop_back();  // one byte short of what the prefix promises
    // Starting at 99 shows that a failed read sets the count to 0 instead of leaving the caller's
    // old value.
    count = 99;
    EXPECT_THROW(ReadByteStream::ReadString(buffer, 0, count), std::out_of_range);
    EXPECT_EQ(count, 0);
}

// A value has to fit as a whole: an int32 at offset 3 needs bytes 3 to 6, while this buffer ends
// at byte 5.
TEST(ByteStreamFailure, AccessOutsideTheBufferThrowsAndLeavesTheCursor) {
    Bytes buffer(6, 0);
    EXPECT_THROW(ReadByteStream::ReadInt32(buffer, 3), std::out_of_range);
    EXPECT_THROW(ReadByteStream::ReadByte(buffer, 6), std::out_of_range);
    EXPECT_THROW(ReadByteStream::ReadInt16(buffer, -1), std::out_of_range);
    EXPECT_THROW(WriteByteStream::WriteInt32(buffer, 1, 3), std::out_of_range);
    EXPECT_THROW(WriteByteStream::WriteByte(buffer, 1, -1), std::out_of_range);
    EXPECT_EQ(buffer, Bytes(6, 0)) << "a refused write stores nothing";

    ReadByteStream reader(buffer);
    reader.OffSet(4);
    // Two bytes remain at offset 4, too few for an int32. The same two bytes still serve the int16
    // read that follows.
    EXPECT_THROW(reader.ReadInt32(), std::out_of_range);
    EXPECT_EQ(reader.cur(), 4);
    EXPECT_EQ(reader.ReadInt16(), 0);
    EXPECT_EQ(reader.cur(), 6);

    WriteByteStream writer(buffer);
    writer.OffSet(5);
    EXPECT_THROW(writer.WriteFloat(1.0f), std::out_of_range);
    EXPECT_EQ(writer.cur(), 5);
    EXPECT_EQ(writer.GetWriteLength(), 0);
}

// Unlike the numeric writes, text that does not fit raises invalid_argument. "abcde" needs 7 of 6
// bytes, "" at offset 5 needs 2 where 1 is left, and "abcd" fits exactly.
TEST(ByteStreamFailure, TextThatDoesNotFitIsAnArgumentErrorBeforeThePrefix) {
    Bytes buffer(6, 0xAA);
    EXPECT_THROW(WriteByteStream::WriteString(buffer, "abcde", 0), std::invalid_argument);
    EXPECT_THROW(WriteByteStream::WriteString(buffer, "", 5), std::invalid_argument);
    EXPECT_EQ(buffer, Bytes(6, 0xAA));
    EXPECT_EQ(WriteByteStream::WriteString(buffer, "abcd", 0), 6);

    // The prefix holds 16 bits: a longer text is refused rather than framed wrongly.
    Bytes large(70000, 0);
    // The buffer has room for 65538 bytes, so it is the prefix limit that refuses this text.
    EXPECT_THROW(WriteByteStream::WriteString(large, std::string(65536, 'a'), 0),
                 std::invalid_argument);
    EXPECT_EQ(WriteByteStream::WriteString(large, std::string(65535, 'a'), 0), 65537);

    WriteByteStream writer(buffer);
    writer.OffSet(1);
    EXPECT_THROW(writer.WriteString("abcd"), std::invalid_argument);
    EXPECT_EQ(writer.cur(), 1);
}

// Malformed UTF-8 does not fail the read. A well-begun but cut-off sequence becomes one
// replacement character, so E4 B8 before "z" gives one. Bytes that cannot form a sequence are
// replaced singly: ED A0 80 gives three, as A0 may not follow ED.
TEST(ByteStreamFailure, InvalidUtf8DecodesToReplacementCharacters) {
    struct Case {
        const char* name;
        std::string raw;
        std::string decoded;
    };
    const std::string r = "\xEF\xBF\xBD";
    // Some literals are split because a hex escape swallows the hex digits after it, and "b" is
    // one.
    const std::vector<Case> cases = {
        {"stray byte",
         "a\xFF"
         "b",
         "a" + r + "b"},
        {"truncated sequence at the end", "ok\xE4\xB8", "ok" + r},
        {"truncated sequence inside",
         "\xE4\xB8"
         "z",
         r + "z"},
        {"overlong form", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"valid four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer(2 + c.raw.size());
        buffer[0] = 0;
        buffer[1] = static_cast<uint8_t>(c.raw.size());
        std::copy(c.raw.begin(), c.raw.end(), buffer.begin() + 2);
        int32_t count = 0;
        EXPECT_EQ(ReadByteStream::ReadString(buffer, 0, count), c.decoded);
        // The count is of raw bytes, not decoded ones: the overlong row consumes 2 + 2 = 4 bytes
        // but yields 6 bytes of text.
        EXPECT_EQ(count, static_cast<int32_t>(buffer.size()));
    }
}

// IsBigEndian is expected to answer true on a little-endian device too, while byteOrder tells the
// device's own order. The capture has to exist before the first call, which is the one that logs.
TEST(ByteStreamOrder, AnswersTrueAndLogsTheDeviceOrderOnce) {
    testsupport::LogCapture log;
    EXPECT_TRUE(ByteStream::IsBigEndian());
    EXPECT_TRUE(ByteStream::IsBigEndian());
    EXPECT_TRUE(ByteStream::IsBigEndian());
    size_t lines = 0;
    for (const auto& line : log.lines()) {
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        lines += line.message.rfind("Byte Order: ", 0) == 0 ? 1 : 0;
    }
    // ctest runs every test in a process of its own, and nothing else here asks.
    EXPECT_EQ(lines, 1u);
    const uint32_t probe = 1;
    const bool little = *reinterpret_cast<const uint8_t*>(&probe) == 1;
    EXPECT_EQ(ByteStream::byteOrder(), little ? 1 : 2);
    if (little) {
        EXPECT_TRUE(log.Contains(engine::LogType::Info, "Byte Order: 0xdd 0xcc 0xbb 0xaa"));
    }
}

}  // namespace
