/*
 * Checks a compressed-buffer format, a 9-byte header followed by either an LZ4 block or the raw
 * bytes, first through the C++ functions and then through the Lua table. The header holds a magic
 * byte with a stored flag, then the total compressed size and the decompressed size, both 32-bit
 * little-endian. Helpers at the top make repeatable inputs and patch header fields. MalformedCases
 * ties damaged buffers to the result each must give, and both the C++ and the Lua tests walk that
 * list, so the two interfaces are held to the same errors.
 */
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "script/lualib/QuickLZ.h"
#include "tests/script/LuaLibState.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Result = QuickLZ::Result;
using testsupport::LuaLibState;

// Keeps the low byte of each draw from a generator with a fixed seed, so a case gets the same
// incompressible bytes on every run.
Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

Bytes Text(size_t size) {
    static const std::string kLine = "local value = struct.pack('>I2 s', id, name) -- row\n";
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // Each 4096-byte stretch raises the characters by 0, 1 or 2, so the text changes along its
        // length yet still repeats. Byte 4096 comes from kLine[4096 % 52], which is the 'a' at
        // index 40, and becomes 'b'.
        bytes[i] = static_cast<uint8_t>(kLine[i % kLine.size()] + (i / 4096) % 3);
    }
    return bytes;
}

// Overwrites four bytes, lowest first, and needs at + 3 to be inside the vector, because
// operator[] does not check. The value 0x0C800000 becomes 00 00 80 0C.
void PutLe32(Bytes* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t GetLe32(const Bytes& bytes, size_t at) {
    // Each byte is widened to uint32_t before its shift. A plain uint8_t would be promoted to
    // signed int, and a high byte of 0x80 or more shifted by 24 would reach the sign bit.
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

std::string AsString(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(QuickLZTest, RoundTripsAndRecordsBothSizes) {
    struct Case {
        std::string name;
        Bytes input;
        // True where an LZ4 block would not be smaller than the input, so the raw bytes follow the
        // header and the flag must be set in the magic byte.
        bool stored;
    };
    const std::vector<Case> cases = {
        {"empty", {}, true},
        {"one byte", {0x42}, true},
        {"two equal bytes", {7, 7}, true},
        {"random 1000", RandomBytes(1000, 1), true},
        {"random 300 KiB", RandomBytes(300 << 10, 2), true},
        {"text 4 KiB", Text(4096), false},
        {"text 1 MiB", Text(1 << 20), false},
        {"zeros 16 MiB", Bytes(16 << 20, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with text in the string shows that a successful call clears it, rather than
        // just leaving it alone.
        std::string error = "stale";
        const auto packed = QuickLZ::Compress(c.input, &error);
        ASSERT_TRUE(packed);
        EXPECT_EQ(error, "");
        EXPECT_LE(packed->size(), QuickLZ::CompressBound(c.input.size()));
        EXPECT_EQ((*packed)[0],
                  c.stored ? QuickLZ::kMagic | QuickLZ::kFlagStored : QuickLZ::kMagic);
        EXPECT_EQ(QuickLZ::SizeCompressed(*packed), packed->size());
        EXPECT_EQ(QuickLZ::SizeDecompressed(*packed), c.input.size());
        error = "stale";
        const auto unpacked = QuickLZ::Decompress(*packed, &error);
        ASSERT_TRUE(unpacked);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(*unpacked == c.input);
    }
    // LZ4's best case still passes the expansion check: about 1/255 for zeros.
    const auto zeros = QuickLZ::Compress(Bytes(16 << 20, 0));
    // 16 MiB / 200 is 83,886 bytes, while a ratio of 1/255 gives about 65,800, so the limit leaves
    // some room above LZ4's best case.
    EXPECT_LT(zeros->size(), (16u << 20) / 200);
    EXPECT_LT(QuickLZ::Compress(Text(1 << 20))->size(), (1u << 20) / 10);
}

TEST(QuickLZTest, HeaderLayout) {
    // The first size counts the header too: empty input records 9 and 0, and "A" records 9 + 1 =
    // 10 and 1.
    EXPECT_EQ(*QuickLZ::Compress(std::string_view()), (Bytes{0x5B, 9, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(*QuickLZ::Compress(std::string_view("A")),
              (Bytes{0x5B, 10, 0, 0, 0, 1, 0, 0, 0, 'A'}));
    const Bytes packed = *QuickLZ::Compress(std::string(1000, 'a'));
    EXPECT_EQ(packed[0], 0x5A);
    EXPECT_EQ(GetLe32(packed, 1), packed.size());
    EXPECT_EQ(GetLe32(packed, 5), 1000u);
    // The payload is a plain LZ4 block.
    EXPECT_EQ(packed[QuickLZ::kHeaderSize] >> 4, 1);  // first token: one literal 'a'
}

// Malformed buffers with the result each must give.
struct Malformed {
    std::string name;
    Bytes bytes;
    // DecompressInto returns this value directly; the other callers are compared with its
    // ResultText.
    Result result;
};

// Most entries start from one valid compressed buffer and change a single thing, so the expected
// result can be put down to that change. The handwritten ones keep the recorded compressed size
// equal to their length where a later check is the target: the 200 MiB claim records 10 for its 10
// bytes and fails because one payload byte cannot expand that far. The 21-byte payload for one
// output byte fails the other way, since LZ4's bound for one byte is 17.
std::vector<Malformed> MalformedCases() {
    const Bytes valid = *QuickLZ::Compress(Text(4096));
    const uint32_t size = GetLe32(valid, 5);
    auto edited = [&](size_t at, uint8_t value) {
        Bytes b = valid;
        b[at] = value;
        return b;
    };
    // Offset 1 patches the compressed size and offset 5 the decompressed size; the rest of the
    // copy stays valid.
    auto withSize = [&](size_t at, uint32_t value) {
        Bytes b = valid;
        PutLe32(&b, at, value);
        return b;
    };
    Bytes truncated = valid;
    truncated.pop_back();
    Bytes trailing = valid;
    trailing.push_back(0);
    Bytes garbage = valid;
    // The header is kept intact so that the buffer passes the size checks and fails only when the
    // block is decoded.
    std::fill(garbage.begin() + QuickLZ::kHeaderSize, garbage.end(), 0xFF);
    return {
        {"empty", {}, Result::ShortHeader},
        {"eight bytes", Bytes(valid.begin(), valid.begin() + 8), Result::ShortHeader},
        {"magic 0", edited(0, 0x00), Result::BadMagic},
        {"magic with an unknown flag", edited(0, 0x5E), Result::BadMagic},
        {"magic with the top bit", edited(0, 0xDA), Result::BadMagic},
        {"decompressed size over the limit", withSize(5, (256u << 20) + 1), Result::TooLarge},
        {"decompressed size 4 GiB", withSize(5, 0xFFFFFFFF), Result::TooLarge},
        {"truncated", truncated, Result::SizeMismatch},
        {"trailing byte", trailing, Result::SizeMismatch},
        {"compressed size too large", withSize(1, GetLe32(valid, 1) + 1), Result::SizeMismatch},
        {"compressed size too small", withSize(1, GetLe32(valid, 1) - 1), Result::SizeMismatch},
        {"stored with a wrong size",
         {0x5B, 12, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c'},
         Result::SizeMismatch},
        {"stored claiming more", {0x5B, 9, 0, 0, 0, 1, 0, 0, 0}, Result::SizeMismatch},
        {"block without payload", {0x5A, 9, 0, 0, 0, 0, 0, 0, 0}, Result::SizeMismatch},
        {"one byte claiming 200 MiB",
         {0x5A, 10, 0, 0, 0, 0, 0, 0x80, 0x0C, 0x00},
         Result::SizeMismatch},
        {"payload larger than any block for its size",
         {0x5A, 30, 0, 0, 0, 1, 0, 0, 0, 0x10, 'a', 0, 0, 0, 0,
          0,    0,  0, 0, 0, 0, 0, 0, 0, 0,    0,   0, 0, 0, 0},
         Result::SizeMismatch},
        {"decompressed size one less", withSize(5, size - 1), Result::BadData},
        {"decompressed size one more", withSize(5, size + 1), Result::BadData},
        {"match before the start",
         {0x5A, 13, 0, 0, 0, 5, 0, 0, 0, 0x10, 'a', 0x05, 0x00},
         Result::BadData},
        {"match offset zero",
         {0x5A, 13, 0, 0, 0, 5, 0, 0, 0, 0x10, 'a', 0x00, 0x00},
         Result::BadData},
        {"literals past the end", {0x5A, 11, 0, 0, 0, 5, 0, 0, 0, 0x50, 'a'}, Result::BadData},
        {"payload all 0xFF", garbage, Result::BadData},
    };
}

TEST(QuickLZTest, MalformedBuffersAreErrorResults) {
    for (const Malformed& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(QuickLZ::Decompress(c.bytes, &error));
        EXPECT_EQ(error, QuickLZ::ResultText(c.result));
        // The allocation-free path agrees.
        Bytes out(1 << 16);
        // The 64 KiB output has room for the 4095 and 4097 byte claims, so those reach the decoder
        // instead of ending as BufferTooSmall. The claims of 200 MiB and more do not fit, so this
        // also pins that the header checks come before the check of the output's size.
        EXPECT_EQ(QuickLZ::DecompressInto(c.bytes, out), c.result);
    }
}

TEST(QuickLZTest, SizesNeedOnlyTheHeader) {
    const Bytes packed = *QuickLZ::Compress(Text(5000));
    const Bytes header(packed.begin(), packed.begin() + QuickLZ::kHeaderSize);
    std::string error = "stale";
    EXPECT_EQ(QuickLZ::SizeDecompressed(header, &error), 5000u);
    EXPECT_EQ(error, "");
    EXPECT_EQ(QuickLZ::SizeCompressed(header), packed.size());

    const Bytes shortHeader(packed.begin(), packed.begin() + 8);
    EXPECT_FALSE(QuickLZ::SizeDecompressed(shortHeader, &error));
    EXPECT_EQ(error, QuickLZ::ResultText(Result::ShortHeader));
    error.clear();
    // The explicit length of 9 is needed because the literal contains zero bytes. The header
    // records 10 compressed bytes and 0x0C800000, or 200 MiB, decompressed, so the impossible
    // ratio is caught without the payload.
    EXPECT_FALSE(
        QuickLZ::SizeCompressed(std::string_view("\x5A\x0A\0\0\0\0\0\x80\x0C", 9), &error));
    EXPECT_EQ(error, QuickLZ::ResultText(Result::SizeMismatch));

    // Non-zero starting values show that a failed parse resets the fields instead of leaving them
    // as they were.
    QuickLZ::Header parsed{true, 1, 2};
    EXPECT_EQ(QuickLZ::ParseHeader(shortHeader, &parsed), Result::ShortHeader);
    EXPECT_FALSE(parsed.stored);
    EXPECT_EQ(parsed.compressedSize, 0u);
    EXPECT_EQ(parsed.decompressedSize, 0u);
}

TEST(QuickLZTest, OutputBuffersAndInputSizeAreChecked) {
    const Bytes input = Text(3000);
    // One byte below the bound is refused even though this repetitive text packs far smaller:
    // callers must provide CompressBound bytes, not just enough for the actual result.
    Bytes out(QuickLZ::CompressBound(input.size()) - 1);
    size_t written = 99;
    EXPECT_EQ(QuickLZ::CompressInto(input, out, &written), Result::BufferTooSmall);
    EXPECT_EQ(written, 0u);

    const Bytes packed = *QuickLZ::Compress(input);
    Bytes small(input.size() - 1);
    EXPECT_EQ(QuickLZ::DecompressInto(packed, small), Result::BufferTooSmall);

    // Refused before anything is read, so the bytes need no initialising.
    const size_t tooLarge = QuickLZ::kMaxDecompressedSize + 1;
    // Plain new[] leaves the array uninitialised, whereas make_unique would write zeros over all
    // of it.
    const std::unique_ptr<uint8_t[]> huge(new uint8_t[tooLarge]);
    std::string error;
    EXPECT_FALSE(QuickLZ::Compress(std::span<const uint8_t>(huge.get(), tooLarge), &error));
    EXPECT_EQ(error, QuickLZ::ResultText(Result::TooLarge));
}

// Damaged payloads decode to the recorded size or fail; ASan checks that no byte outside
// either buffer is touched.
TEST(QuickLZTest, DamagedPayloadsNeverDecodeToAnotherSize) {
    const Bytes input = Text(20000);
    const Bytes packed = *QuickLZ::Compress(input);
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        Bytes damaged = packed;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            const size_t at =
                QuickLZ::kHeaderSize + random() % (packed.size() - QuickLZ::kHeaderSize);
            // The mask is between 1 and 255, so each XOR changes its byte. Two hits on the same
            // position can still cancel out, which is harmless because a successful decode is
            // accepted if its size is right.
            damaged[at] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        const auto result = QuickLZ::Decompress(damaged);
        if (result) {
            EXPECT_EQ(result->size(), input.size());
        }
    }
}

class QuickLZLuaTest : public ::testing::Test {
protected:
    void SetGlobal(const char* name, const Bytes& bytes) {
        // Passing the length keeps zero bytes in the buffer, and Lua makes its own copy of the
        // string.
        lua_pushlstring(m_lua.L(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
        lua_setglobal(m_lua.L(), name);
    }

    // GoogleTest builds a new fixture for each test, so globals set by one test do not reach
    // another.
    LuaLibState m_lua{luaopen_quicklz};
};

TEST_F(QuickLZLuaTest, OpenerSetsTheGlobalTableAndReturnsIt) {
    lua_State* L = m_lua.L();
    lua_pushcfunction(L, luaopen_quicklz);
    lua_call(L, 0, 1);
    lua_getglobal(L, "quicklz");
    // The opener's result lies at -2 and the global at -1; raw equality means they are the same
    // table, not two with equal contents.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
    EXPECT_EQ(m_lua.Run(R"(
        assert(package.loaded.quicklz == quicklz)
        for _, name in ipairs{"sizeDecompressed", "sizeCompressed", "compress", "decompress"} do
            assert(type(quicklz[name]) == "function", name)
        end)"),
              "");
}

TEST_F(QuickLZLuaTest, StringsRoundTripWithTheirSizes) {
    const Bytes text = Text(100000);
    SetGlobal("TEXT", text);
    std::string fromLua;
    // The inputs cover both forms: short strings and the 5000 noise bytes do not shrink, while the
    // repeated ones do. The sub(1, 9) call shows that a script can learn the size from the header
    // alone.
    ASSERT_EQ(m_lua.Run(R"(
        math.randomseed(3)
        local noise = {}
        for i = 1, 5000 do noise[i] = string.char(math.random(0, 255)) end
        local inputs = {"", "a", "\0", ("abc"):rep(10000), table.concat(noise), TEXT}
        for i, s in ipairs(inputs) do
            local c = quicklz.compress(s)
            assert(type(c) == "string", i)
            assert(quicklz.sizeCompressed(c) == #c, i)
            assert(quicklz.sizeDecompressed(c) == #s, i)
            assert(quicklz.sizeDecompressed(c:sub(1, 9)) == #s, i)
            assert(quicklz.decompress(c) == s, i)
        end
        assert(#quicklz.compress(("abc"):rep(10000)) < 1000)
        return quicklz.compress(TEXT))",
                        &fromLua),
              "");
    // The same bytes as the C++ interface gives.
    EXPECT_EQ(fromLua, AsString(*QuickLZ::Compress(text)));
}

TEST_F(QuickLZLuaTest, MalformedBuffersGiveNilAndTheMessage) {
    for (const Malformed& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        SetGlobal("BAD", c.bytes);
        std::string message;
        ASSERT_EQ(m_lua.Run(R"(
            local result, message = quicklz.decompress(BAD)
            assert(result == nil and type(message) == "string")
            return message)",
                            &message),
                  "");
        EXPECT_EQ(message, QuickLZ::ResultText(c.result));
        // The size functions see only the header, so a truncated buffer may still give a size
        // here. Either a size or a message is accepted, but not nil alone.
        ASSERT_EQ(m_lua.Run(R"(
            for _, f in ipairs{quicklz.sizeDecompressed, quicklz.sizeCompressed} do
                local size, message = f(BAD)
                assert(size ~= nil or type(message) == "string")
            end)"),
                  "");
    }
    // The nine X characters are long enough to pass the length check, so the magic byte is what
    // fails. The true argument to find turns off patterns, in which the hyphen of "9-byte" would
    // be special.
    EXPECT_EQ(m_lua.Run(R"(
        local size, message = quicklz.sizeDecompressed("short")
        assert(size == nil and message:find("shorter than the 9-byte header", 1, true), message)
        size, message = quicklz.sizeCompressed("XXXXXXXXX")
        assert(size == nil and message:find("bad magic", 1, true), message))"),
              "");
}

// A wrong argument type raises a Lua error, unlike a malformed string, which returns nil and a
// message.
TEST_F(QuickLZLuaTest, NonStringArgumentsRaiseErrors) {
    for (const char* call : {"quicklz.compress({})", "quicklz.decompress()",
                             "quicklz.sizeCompressed(nil)", "quicklz.sizeDecompressed(true)"}) {
        SCOPED_TRACE(call);
        EXPECT_THAT(m_lua.Run(std::string("local _ = ") + call),
                    testing::HasSubstr("string expected"));
    }
}

}  // namespace
