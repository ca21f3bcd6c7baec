/*
 * Pins EncryptTool's scrambling, cipher, digest and text conversions with fixed vectors and round
 * trips. The byte scrambler XORs a range with one key byte; the string and path forms pass text
 * through it and then through Base64, with the addend taken from the current build settings. TEA,
 * MD5, Base64, URI, UTF-8 and IPv4 conversions are checked on their own. The log separates a
 * caller's error from an ordinary negative answer, so tests count errors as well as results and
 * clear the log between cases.
 */
#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log/Log.h"

#include "startup/release/BuildSettings.h"
#include "startup/release/EncryptTool.h"
#include "tests/support/ClientState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using engine::LogType;
using testsupport::LogCapture;
using Bytes = std::vector<uint8_t>;

namespace {

// Takes the bytes as they are, so a multi-byte UTF-8 character gives several elements.
Bytes B(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Steps by 7 modulo 256, so neighbouring bytes differ and a shifted or swapped byte shows up. From
// 1 it gives 1, 8, 15, 22.
Bytes Sequence(size_t n, uint8_t start = 1) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(start + i * 7);
    }
    return out;
}

// A client state of its own keeps other tests' build settings out of the scrambled texts.
class EncryptToolTest : public ::testing::Test {
protected:
    // Runs after m_state is built and before the test body. The string and path tests that work
    // out a key byte with "+ 3" depend on this addend.
    void SetUp() override {
        BuildSettings settings;
        settings.scramblerCorrected = 3;
        BuildSettings::Set(settings);
    }

    testsupport::ClientState m_state;
    LogCapture m_log;
};

// ---------------------------------------------------------------------------------------
// Single-byte scrambler

TEST_F(EncryptToolTest, ScramblerXorsTheRangeWithOneKeyByteChosenByCount) {
    // index is the position of the key byte the scrambler should pick; the other members describe
    // the call.
    struct Case {
        size_t size;
        Bytes key;
        int64_t offset;
        int64_t count;
        int corrected;
        size_t index;
    };
    // The formula is ((count mod key length) + corrected)² mod key length. In the second row (8
    // mod 4) + 0 gives 0. In the last row the key has one byte, so the index is 0 whatever the
    // addend is.
    const Case cases[] = {
        // ((10 mod 4) + 3)² mod 4 = 1
        {10, {0x10, 0x20, 0x30, 0x40}, 0, 10, 3, 1},
        {8, {0x10, 0x20, 0x30, 0x40}, 0, 8, 0, 0},
        // (2 + 7)² = 81, mod 5 = 1
        {7, {1, 2, 3, 4, 5}, 0, 7, 7, 1},
        // the count decides, not the array's length: ((5 mod 4) + 3)² mod 4 = 0
        {10, {0x10, 0x20, 0x30, 0x40}, 2, 5, 3, 0},
        // (1 - 7)² = 36, mod 4 = 0
        {5, {0x10, 0x20, 0x30, 0x40}, 0, 5, -7, 0},
        // 65536² wraps to 0 in 32 bits (unwrapped it would be 1 mod 3)
        {3, {0x11, 0x22, 0x33}, 0, 3, 65536, 0},
        {1, {0xAB}, 0, 1, 1000, 0},
    };
    for (const Case& c : cases) {
        const Bytes plain = Sequence(c.size);
        Bytes data = plain;
        Bytes& result = EncryptTool::Encrypt(data, c.key, c.offset, c.count, c.corrected);
        EXPECT_EQ(&result, &data);
        for (size_t i = 0; i < c.size; ++i) {
            // Bytes outside the range must stay as they were. Offset 2 with count 5 covers bytes 2
            // to 6 of the 10.
            const bool inRange =
                static_cast<int64_t>(i) >= c.offset && static_cast<int64_t>(i) < c.offset + c.count;
            const uint8_t expected = inRange ? plain[i] ^ c.key[c.index] : plain[i];
            EXPECT_EQ(data[i], expected)
                << "size " << c.size << " corrected " << c.corrected << " byte " << i;
        }
        // XOR with the same byte undoes itself, so one function serves both directions. The count
        // has to match the first call, because it takes part in picking the key byte.
        EncryptTool::Encrypt(data, c.key, c.offset, c.count, c.corrected);
        EXPECT_EQ(data, plain) << "applied twice, size " << c.size;
    }
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(EncryptToolTest, ScramblerRefusesWhatItCannotDoAndLeavesDataUnchanged) {
    struct Case {
        const char* name;
        Bytes key;
        int64_t offset;
        int64_t count;
        int corrected;
    };
    const Bytes key4 = {1, 2, 3, 4};
    // Each row breaks one rule while the other arguments stay valid. "range past the end" is off
    // by a single byte: offset 1 plus count 4 needs 5 bytes and there are 4.
    const Case cases[] = {
        {"empty key", {}, 0, 4, 3},
        {"negative offset", key4, -1, 4, 3},
        {"range past the end", key4, 1, 4, 3},
        {"offset past the end", key4, 5, 1, 3},
        {"huge count", key4, 0, INT64_MAX, 3},
        // 46341² wraps to a negative number; its remainder is no key index
        {"negative index", key4, 0, 4, 46341},
    };
    // In the last row (4 mod 4) + 46341 squared is 2147488281, which wraps to -2147479015. A C++
    // remainder takes the sign of the dividend, so mod 4 gives -3.
    for (const Case& c : cases) {
        m_log.Clear();
        const Bytes plain = Sequence(4);
        Bytes data = plain;
        EncryptTool::Encrypt(data, c.key, c.offset, c.count, c.corrected);
        // Nothing may be written before the arguments are accepted; even the bytes that lie inside
        // a range that is too long stay unchanged.
        EXPECT_EQ(data, plain) << c.name;
        EXPECT_EQ(m_log.Count(LogType::Error), 1u) << c.name;
    }
    m_log.Clear();
    Bytes data = Sequence(4);
    // A count of zero or less wins over the other checks: the empty key and the offset of 99 would
    // each be an error with a positive count.
    EncryptTool::Encrypt(data, {}, 99, 0, 3);
    EncryptTool::Encrypt(data, {}, 0, -5, 3);
    EXPECT_EQ(data, Sequence(4));
    EXPECT_EQ(m_log.Count(LogType::Error), 0u) << "a count <= 0 is not an error";
}

// ---------------------------------------------------------------------------------------
// Text and path scrambling

TEST_F(EncryptToolTest, StringScramblingIsBase64OfTheScrambledBytes) {
    // Key "k" (0x6B): a one-byte key always gives index 0. 'a' ^ 0x6B = 0x0A, 'T' ^ 0x6B =
    // 0x3F, and 0A 0A 3F is "Cgo/" in Base64.
    EXPECT_EQ(EncryptTool::EncryptString("aaT", "k"), "Cgo/");
    // Same bytes as above, but "/" is written as "_" so that the result can be one path component.
    EXPECT_EQ(EncryptTool::EncryptPath("aaT", "k"), "Cgo_");
    EXPECT_EQ(EncryptTool::DecryptString("Cgo/", "k"), "aaT");
    EXPECT_EQ(EncryptTool::DecryptPath("Cgo_", "k"), "aaT");
    // "+" and "=" stay in path form.
    const std::string padded = EncryptTool::EncryptPath("a", "k");
    // 'a' ^ 0x6B is 0x0A. One byte fills two of the four Base64 characters, and two "=" complete
    // the group.
    EXPECT_EQ(padded, "Cg==");

    const std::string texts[] = {"", "res_local_hash", "ui/main/window.json", "提示", "a b+c=d"};
    const std::string keys[] = {"k", "veldor", "密钥", "key with spaces\n"};
    for (const std::string& key : keys) {
        for (const std::string& text : texts) {
            const std::string path = EncryptTool::EncryptPath(text, key);
            // Two sources of slashes are covered: those in the text are scrambled like other
            // characters, and those that Base64 produces are replaced.
            EXPECT_EQ(path.find('/'), std::string::npos) << text;
            EXPECT_EQ(EncryptTool::DecryptPath(path, key), text) << text;
            EXPECT_EQ(EncryptTool::DecryptString(EncryptTool::EncryptString(text, key), key), text);
        }
    }
    // ((14 mod 6) + 3)² mod 6 = 1: the second key byte is the one that counts.
    EXPECT_NE(EncryptTool::EncryptString("res_local_hash", "veldor"),
              EncryptTool::EncryptString("res_local_hash", "vEldor"));
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(EncryptToolTest, StringScramblingFailuresGiveTheEmptyText) {
    // These calls stay silent on bad Base64, while FromBase64 called directly logs an error for
    // it. Code that probes whether a name is scrambled can therefore do so without filling the
    // log.
    EXPECT_EQ(EncryptTool::DecryptString("not base64!", "k"), "");
    EXPECT_EQ(EncryptTool::DecryptString("Cgo", "k"), "");
    // "_" is turned into "/" first, so the decoder sees "Cg=/", with a character after the
    // padding.
    EXPECT_EQ(EncryptTool::DecryptPath("Cg=_", "k"), "");
    EXPECT_EQ(m_log.Count(LogType::Error), 0u) << "bad Base64 is an answer, not an error";

    EXPECT_EQ(EncryptTool::EncryptString("abc", ""), "");
    EXPECT_EQ(EncryptTool::DecryptString("Cgo/", ""), "");
    EXPECT_EQ(m_log.Count(LogType::Error), 2u) << "an empty key is a caller error";
    m_log.Clear();
    // Empty text means a count of 0, which is no error even with an empty key.
    EXPECT_EQ(EncryptTool::EncryptString("", ""), "");
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(EncryptToolTest, StringScramblingUsesTheBuildAddend) {
    // A 4-byte key and a 1-byte text: ((1 mod 4) + corrected)² mod 4 picks the key byte.
    const std::string withThree = EncryptTool::EncryptString("x", "abcd");  // 16 mod 4 = 0
    // The new addend applies from the next call on. Text scrambled earlier then decodes correctly
    // only if both addends happen to pick the same key byte.
    BuildSettings settings = BuildSettings::current();
    settings.scramblerCorrected = 0;  // 1 mod 4 = 1
    BuildSettings::Set(settings);
    const std::string withZero = EncryptTool::EncryptString("x", "abcd");
    // The expected text is built by hand from the one XORed byte: 'x' ^ 'a' is 0x19, and 'x' ^ 'b'
    // below is 0x1A.
    EXPECT_EQ(withThree, EncryptTool::ToBase64(std::string(1, static_cast<char>('x' ^ 'a'))));
    EXPECT_EQ(withZero, EncryptTool::ToBase64(std::string(1, static_cast<char>('x' ^ 'b'))));
}

// ---------------------------------------------------------------------------------------
// TEA

// The cipher as Wheeler and Needham published it (sum raised before each cycle), with the
// cycle count as a parameter, so it can be checked against the published 32-cycle vectors.
void ReferenceTea(uint32_t v[2], const uint32_t k[4], int cycles) {
    // The additions and shifts rely on unsigned 32-bit arithmetic wrapping around; a wider type
    // would give other results.
    uint32_t v0 = v[0], v1 = v[1], sum = 0;
    const uint32_t delta = 0x9e3779b9;
    for (int i = 0; i < cycles; i++) {
        sum += delta;
        v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
        // Uses the v0 that the line above has just changed, so the two updates cannot trade
        // places.
        v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    }
    v[0] = v0;
    v[1] = v1;
}

// Writes each word with its highest byte first, which is how the tool maps bytes to words:
// 0x01020304 becomes 01 02 03 04.
Bytes BigEndian(std::initializer_list<uint32_t> words) {
    Bytes out;
    for (const uint32_t w : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(w >> shift));
        }
    }
    return out;
}

TEST_F(EncryptToolTest, TeaMatchesTheTextbookCipherWithSixteenCycles) {
    struct Vector {
        std::array<uint32_t, 4> key;
        std::array<uint32_t, 2> plain;
        std::array<uint32_t, 2> cipher32;
    };
    const Vector vectors[] = {
        {{0, 0, 0, 0}, {0, 0}, {0x41ea3a0a, 0x94baa940}},
        {{0, 0, 0, 0}, {0x01020304, 0x05060708}, {0x6a2f9cf3, 0xfccf3c55}},
        {{0x01234567, 0x12345678, 0x23456789, 0x3456789a}, {0, 0}, {0x34e943b0, 0x900f5dcb}},
        {{0x01234567, 0x12345678, 0x23456789, 0x3456789a},
         {0x01020304, 0x05060708},
         {0x773dc179, 0x878a81c0}},
    };
    for (const Vector& v : vectors) {
        uint32_t block[2] = {v.plain[0], v.plain[1]};
        // The reference is first run with 32 cycles against the known ciphertexts, and only then
        // used with 16 cycles as the yardstick for the tool. ASSERT ends the test if the reference
        // is wrong, since the comparisons after it would then mean nothing.
        ReferenceTea(block, v.key.data(), 32);
        ASSERT_EQ(block[0], v.cipher32[0]) << "the reference itself";
        ASSERT_EQ(block[1], v.cipher32[1]) << "the reference itself";

        uint32_t expected[2] = {v.plain[0], v.plain[1]};
        ReferenceTea(expected, v.key.data(), 16);
        // The reference works on words and the tool on bytes, so key, plaintext and expected
        // result all go through the same big-endian conversion.
        const Bytes key = BigEndian({v.key[0], v.key[1], v.key[2], v.key[3]});
        Bytes data = BigEndian({v.plain[0], v.plain[1]});
        EncryptTool::TeaEncrypt(data, key);
        EXPECT_EQ(data, BigEndian({expected[0], expected[1]}));
        EncryptTool::TeaDecrypt(data, key);
        EXPECT_EQ(data, BigEndian({v.plain[0], v.plain[1]}));
    }
}

TEST_F(EncryptToolTest, TeaOfZerosWithTheZeroKeyChangesAndComesBack) {
    const Bytes zeroKey(16, 0);
    Bytes data(8, 0);
    Bytes& result = EncryptTool::TeaEncrypt(data, zeroKey);
    // Both directions work in place and return the caller's own buffer.
    EXPECT_EQ(&result, &data);
    EXPECT_NE(data, Bytes(8, 0));
    EXPECT_EQ(&EncryptTool::TeaDecrypt(data, zeroKey), &data);
    EXPECT_EQ(data, Bytes(8, 0));
}

TEST_F(EncryptToolTest, TeaPartialBlockIsXoredWithTheConstantWhateverTheKey) {
    // These are the bytes of the cipher's delta, 0x9e3779b9, from the highest down and then
    // repeated. A tail is at most 7 bytes long, so 7 mask bytes are enough.
    const Bytes mask = {0x9E, 0x37, 0x79, 0xB9, 0x9E, 0x37, 0x79};
    const Bytes keys[] = {Bytes(16, 0), B("another key, longer than 16")};
    for (const Bytes& key : keys) {
        // Fewer than 8 bytes hold no whole block, so the key has no effect on them: 0x00 ^ 0x9E =
        // 0x9E, 0xFF ^ 0x37 = 0xC8 and 0x12 ^ 0x79 = 0x6B under both keys.
        Bytes three = {0x00, 0xFF, 0x12};
        EncryptTool::TeaEncrypt(three, key);
        EXPECT_EQ(three, (Bytes{0x9E, 0xC8, 0x6B}));
        EncryptTool::TeaDecrypt(three, key);
        EXPECT_EQ(three, (Bytes{0x00, 0xFF, 0x12}));

        // 15 bytes: one enciphered block, then 7 bytes under the mask.
        const Bytes plain = Sequence(15);
        Bytes data = plain;
        EncryptTool::TeaEncrypt(data, key);
        // Enciphering the first 8 bytes alone has to give the same result, which shows that the
        // block does not depend on the tail behind it.
        Bytes head(plain.begin(), plain.begin() + 8);
        EncryptTool::TeaEncrypt(head, key);
        EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));
        for (size_t i = 0; i < 7; ++i) {
            // The mask starts at the first byte after the last whole block.
            EXPECT_EQ(data[8 + i], plain[8 + i] ^ mask[i]) << i;
        }
    }
}

TEST_F(EncryptToolTest, TeaRoundTripsEveryLengthAndKeepsIt) {
    const Bytes key = B("0123456789abcdef");
    // Lengths 0 to 17 cover no data, a tail alone, one and two exact blocks, and blocks followed
    // by a tail. The output has no padding or header, so the size must not change.
    for (size_t n = 0; n <= 17; ++n) {
        const Bytes plain = Sequence(n, 3);
        Bytes data = plain;
        EncryptTool::TeaEncrypt(data, key);
        EXPECT_EQ(data.size(), n);
        // With no bytes there is nothing to change, so input and output are equal at length 0.
        if (n > 0) {
            EXPECT_NE(data, plain) << n;
        }
        EncryptTool::TeaDecrypt(data, key);
        EXPECT_EQ(data, plain) << n;
    }
}

TEST_F(EncryptToolTest, TeaKeysArePaddedWithZerosAndCutAtSixteenBytes) {
    const Bytes plain = Sequence(16);
    // Starts from a new copy each time, because TeaEncrypt overwrites its argument. The lambda's
    // deduced return type is a value and not a reference, so the result outlives the local buffer.
    const auto enc = [&](const Bytes& key) {
        Bytes data = plain;
        return EncryptTool::TeaEncrypt(data, key);
    };
    // "abc" has to act like 61 62 63 followed by 13 zero bytes.
    Bytes padded = B("abc");
    padded.resize(16, 0);
    EXPECT_EQ(enc(B("abc")), enc(padded));
    // Bytes from the 17th on are ignored, so keys that differ only there are the same key. The
    // next line shows that the 16th byte still counts.
    EXPECT_EQ(enc(B("0123456789abcdefXYZ")), enc(B("0123456789abcdef")));
    EXPECT_NE(enc(B("0123456789abcdef")), enc(B("0123456789abcde")));
    // The key's byte order matters: words are big-endian.
    EXPECT_NE(enc(BigEndian({1, 0, 0, 0})), enc(Bytes{1}));
}

TEST_F(EncryptToolTest, TeaRefusesAnEmptyKey) {
    // 11 bytes are one block and a tail of 3. The tail does not use the key, yet it must stay
    // unchanged too when the key is empty.
    Bytes data = Sequence(11);
    EncryptTool::TeaEncrypt(data, {});
    EncryptTool::TeaDecrypt(data, {});
    EXPECT_EQ(data, Sequence(11));
    // One error for each of the two calls.
    EXPECT_EQ(m_log.Count(LogType::Error), 2u);
}

TEST_F(EncryptToolTest, FixedWidthWordsSkipPositionsAtOrBeyondLength) {
    // Reading takes four bytes from the offset, highest first, and counts a position as zero when
    // it is at or past either the given length or the end of the array. Offset 2 with length 3
    // reads just the byte 3, at the top of the word: 0x03000000.
    const Bytes input = {1, 2, 3, 4, 5};
    EXPECT_EQ(EncryptTool::ReadFixedUInt32(input, 0, 5), 0x01020304u);
    EXPECT_EQ(EncryptTool::ReadFixedUInt32(input, 2, 5), 0x03040500u);
    EXPECT_EQ(EncryptTool::ReadFixedUInt32(input, 2, 3), 0x03000000u);
    EXPECT_EQ(EncryptTool::ReadFixedUInt32(input, 1, 99), 0x02030405u);
    EXPECT_EQ(EncryptTool::ReadFixedUInt32(input, 9, 99), 0u);

    Bytes output(5, 0xEE);
    // Length 4 lets positions 2 and 3 take A1 and B2; position 4 keeps its old byte.
    EncryptTool::WriteFixedUInt32(0xA1B2C3D4, output, 2, 4);
    EXPECT_EQ(output, (Bytes{0xEE, 0xEE, 0xA1, 0xB2, 0xEE}));
    // The length of 99 is larger than the array, so the array's end is the limit: A1 and B2 fit,
    // C3 and D4 are dropped, and the array does not grow.
    EncryptTool::WriteFixedUInt32(0xA1B2C3D4, output, 3, 99);
    EXPECT_EQ(output, (Bytes{0xEE, 0xEE, 0xA1, 0xA1, 0xB2}));
    EncryptTool::WriteFixedUInt32(0xA1B2C3D4, output, 7, 99);
    EXPECT_EQ(output.size(), 5u);
}

// ---------------------------------------------------------------------------------------
// MD5

TEST_F(EncryptToolTest, Md5OfKnownTextsInEveryForm) {
    // The last text is built with an explicit length, because its zero byte would otherwise end it
    // after "a". All forms must hash past such a byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    testsupport::TempDir dir;
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(EncryptTool::GenerateStringMD5(text), digest);
        EXPECT_EQ(EncryptTool::GenerateBytesMD5(B(text)), digest);
        std::istringstream stream(text);
        EXPECT_EQ(EncryptTool::GenerateStreamMD5(stream), digest);
        const std::string path = (dir.path() / "file.bin").string();
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before it is read. Opening it again for the next case empties the file first.
        std::ofstream(path, std::ios::binary) << text;
        EXPECT_EQ(EncryptTool::GenerateFileMD5(path), digest);
    }
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(EncryptToolTest, Md5OfAFileLargerThanOneReadBuffer) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "large.bin").string();
    // An odd size, so with a read buffer of even size the last read is only partly filled.
    Bytes bytes(200'003);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // i * 31 alone repeats every 256 bytes, and blocks read in the wrong order could then hash
        // alike. The shifted term changes the pattern every 512 bytes.
        bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // The digest of the bytes in memory is the yardstick here; the file and stream forms have to
    // agree with it.
    const std::string digest = EncryptTool::GenerateBytesMD5(bytes);
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(EncryptTool::GenerateFileMD5(path), digest);
    std::ifstream stream(path, std::ios::binary);
    EXPECT_EQ(EncryptTool::GenerateStreamMD5(stream), digest);
}

TEST_F(EncryptToolTest, Md5OfAFileThatCannotBeReadLogsTheReason) {
    testsupport::TempDir dir;
    const std::string missing = (dir.path() / "missing.bin").string();
    EXPECT_EQ(EncryptTool::GenerateFileMD5(missing), "");
    // The message is a fixed prefix, the path, a line break and the system's text for the error
    // code, so the cause can be read from the log.
    EXPECT_TRUE(m_log.Contains(LogType::Error, "GenerateFileMD5 failed: " + missing + "\n" +
                                                   std::generic_category().message(ENOENT)));
    m_log.Clear();
    // A folder is refused with its own reason, EISDIR, and not reported as a missing file.
    const std::string folder = dir.path().string();
    EXPECT_EQ(EncryptTool::GenerateFileMD5(folder), "");
    EXPECT_TRUE(m_log.Contains(LogType::Error, "GenerateFileMD5 failed: " + folder + "\n" +
                                                   std::generic_category().message(EISDIR)));

    // A stream that never opened is refused as well. The two errors counted below are this one and
    // the folder's, since the log was cleared in between.
    std::ifstream closed((dir.path() / "none").string());
    EXPECT_EQ(EncryptTool::GenerateStreamMD5(closed), "");
    EXPECT_EQ(m_log.Count(LogType::Error), 2u);
}

// ---------------------------------------------------------------------------------------
// Base64

TEST_F(EncryptToolTest, Base64RoundTrips) {
    // The rows run through input lengths with remainders 0, 1 and 2 by 3, which need no, two and
    // one "=".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"提示", "5o+Q56S6"},
        {"\xff\xfe?>", "//4/Pg=="},
    };
    for (const auto& [text, base64] : cases) {
        EXPECT_EQ(EncryptTool::ToBase64(text), base64);
        // The last row is not valid UTF-8, so decoding does not give its bytes back; its result is
        // checked separately below.
        if (text != "\xff\xfe?>") {
            EXPECT_EQ(EncryptTool::FromBase64(base64), text);
        }
    }
    // Line breaks, spaces and tabs are skipped, even inside a group of four.
    EXPECT_EQ(EncryptTool::FromBase64("Zm9v\r\nYm Fy\t"), "foobar");
    // Decoded bytes that are not UTF-8 come back as U+FFFD.
    EXPECT_EQ(EncryptTool::FromBase64("//4/Pg=="), "\xEF\xBF\xBD\xEF\xBF\xBD?>");
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(EncryptToolTest, BadBase64GivesTheEmptyTextAndAnError) {
    // The rows cover missing or excess padding, data after padding, leading padding, and
    // characters outside the standard alphabet. "-" and "_" are among those: the URL form of
    // Base64 is not accepted here.
    const char* cases[] = {
        "Zg",   "Zg=",      "Zm9vY",    "Z===", "====",    "Zg==Zg==",
        "Zm=v", "Zm9v!A==", "Zm9v-_==", "=Zm9", "Zm9\x80",
    };
    for (const char* text : cases) {
        m_log.Clear();
        EXPECT_EQ(EncryptTool::FromBase64(text), "") << text;
        // Exactly one error for each text, so a failure is not reported twice on its way out.
        EXPECT_EQ(m_log.Count(LogType::Error), 1u) << text;
    }
}

// ---------------------------------------------------------------------------------------
// URI escaping

TEST_F(EncryptToolTest, UriEscapingInBothModes) {
    struct Case {
        std::string source;
        std::string data;  // ignoreSlash false
        std::string uri;   // ignoreSlash true
    };
    // Letters, digits and "-._~" stay plain in both modes. With ignoreSlash true, reserved
    // characters such as "/", "?", "&" and "#" stay as well, so a whole address keeps its
    // structure. "%" is escaped in both modes; otherwise a literal "%41" would come back as "A".
    const Case cases[] = {
        {"a b/c?d=e&f#g", "a%20b%2Fc%3Fd%3De%26f%23g", "a%20b/c?d=e&f#g"},
        {"-._~AZaz09", "-._~AZaz09", "-._~AZaz09"},
        {"!*'()[]@$+,;:", "%21%2A%27%28%29%5B%5D%40%24%2B%2C%3B%3A", "!*'()[]@$+,;:"},
        {"100%", "100%25", "100%25"},
        {"<>\"{}|\\^`", "%3C%3E%22%7B%7D%7C%5C%5E%60", "%3C%3E%22%7B%7D%7C%5C%5E%60"},
        {"提示", "%E6%8F%90%E7%A4%BA", "%E6%8F%90%E7%A4%BA"},
        {std::string("\0\n\x7f", 3), "%00%0A%7F", "%00%0A%7F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncryptTool::ToUriString(c.source, false), c.data);
        EXPECT_EQ(EncryptTool::ToUriString(c.source, true), c.uri);
        // Decoding needs no mode: a character that was left plain is passed through, so both forms
        // lead back to the source.
        EXPECT_EQ(EncryptTool::FromeUriString(c.data), c.source);
        EXPECT_EQ(EncryptTool::FromeUriString(c.uri), c.source);
    }
}

TEST_F(EncryptToolTest, UriDecodingLeavesWhatIsNotAnEscapeAsWritten) {
    // Only "%" with two hex digits is an escape, and "+" does not mean a space. In "%%41" the
    // first "%" stays and "%41" becomes "A". In "%4%41" the result "%4A" is itself an escape but
    // is not decoded again.
    const std::pair<std::string, std::string> cases[] = {
        {"a%2fb%2Fc", "a/b/c"},
        {"a+b", "a+b"},
        {"%", "%"},
        {"%4", "%4"},
        {"100%", "100%"},
        {"%G1x", "%G1x"},
        {"%%41", "%A"},
        {"%4%41", "%4A"},
        // escaped bytes that do not form UTF-8 keep their escapes
        {"%C3", "%C3"},
        {"%C3%28", "%C3("},
        {"%c3%a9%ff", "\xC3\xA9%ff"},
        {"%ed%a0%80", "%ed%a0%80"},
        {"%E6%8F", "%E6%8F"},
        {"%E6%8Fx%BA", "%E6%8Fx%BA"},
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
    };
    // In the UTF-8 rows, valid sequences are decoded and the other escapes keep their spelling,
    // letter case included: "%c3%a9%ff" turns into é followed by "%ff". A plain character breaks a
    // sequence, so the "x" in "%E6%8Fx%BA" keeps the bytes around it from being joined.
    for (const auto& [text, plain] : cases) {
        EXPECT_EQ(EncryptTool::FromeUriString(text), plain) << text;
    }
}

// ---------------------------------------------------------------------------------------
// UTF-8

TEST_F(EncryptToolTest, Utf8DecodingReplacesEachMaximalInvalidSubpart) {
    // E6 8F begins a valid three-byte character and is cut off by 'b', so the two bytes share one
    // U+FFFD. C0 can never start a character, and AF cannot stand alone, which makes two. The
    // expected text is split before "b" because a hex escape would otherwise take that letter in
    // as a digit.
    const std::pair<Bytes, std::string> cases[] = {
        {B("提示"), "提示"},
        {{'a', 0xE6, 0x8F, 'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {{0xC0, 0xAF}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {{0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {{0xF4, 0x90, 0x80, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {{0xF0, 0x9F, 0x98}, "\xEF\xBF\xBD"},
        {{0xF4, 0x8F, 0xBF, 0xBF}, "\xF4\x8F\xBF\xBF"},
    };
    // After ED the second byte may not exceed 9F, and after F4 it may not exceed 8F. ED A0 80 and
    // F4 90 80 80 therefore fail at the first byte, and each byte is replaced by itself. F4 8F BF
    // BF is U+10FFFF, the highest code point, and passes.
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(EncryptTool::FromUtf8Bytes(bytes), text);
    }
    EXPECT_EQ(EncryptTool::ToUtf8Bytes("提示"), B("提示"));
}

// ---------------------------------------------------------------------------------------
// IPv4

TEST_F(EncryptToolTest, IpConversionsBothWays) {
    struct Case {
        std::string ip;
        bool bigEndian;
        std::string value;
    };
    // With bigEndian the first part is the highest byte: 1·16777216 + 2·65536 + 3·256 + 4 =
    // 16909060. Without it the last part is: 4·16777216 + 3·65536 + 2·256 + 1 = 67305985.
    const Case cases[] = {
        {"1.2.3.4", true, "16909060"},
        {"1.2.3.4", false, "67305985"},
        {"0.0.0.0", true, "0"},
        {"255.255.255.255", false, "4294967295"},
        {"192.168.0.1", true, "3232235521"},
        {"192.168.0.1", false, "16820416"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncryptTool::IP2Long(c.ip, c.bigEndian), c.value) << c.ip;
        EXPECT_EQ(EncryptTool::Long2IP(c.value, c.bigEndian), c.ip) << c.value;
    }
    // Only the low 32 bits of a signed 64-bit value count.
    EXPECT_EQ(EncryptTool::Long2IP("-1", true), "255.255.255.255");
    // This is 2 to the power 32, whose low 32 bits are all zero. The next value leaves 1, which
    // lands in the first part when the low byte comes first.
    EXPECT_EQ(EncryptTool::Long2IP("4294967296", true), "0.0.0.0");
    EXPECT_EQ(EncryptTool::Long2IP("4294967297", false), "1.0.0.0");
    EXPECT_EQ(EncryptTool::Long2IP("+16909060", true), "1.2.3.4");
    EXPECT_EQ(EncryptTool::Long2IP("-9223372036854775808", true), "0.0.0.0");
    // Leading zeros in a part are accepted and do not change its value.
    EXPECT_EQ(EncryptTool::IP2Long("001.02.3.4", true), "16909060");
    EXPECT_EQ(m_log.Count(LogType::Error), 0u);
}

TEST_F(EncryptToolTest, MalformedIpInputLogsAndGivesTheEmptyText) {
    // The parser takes exactly four parts of digits, each at most 255, with no sign, space or
    // empty part. The last address has a part too large for 32 bits, which must be refused and not
    // wrapped into range.
    const char* addresses[] = {"",         "1.2.3",    "1.2.3.4.5", "1.2.3.256",
                               "1.2.-3.4", "a.b.c.d",  "1..3.4",    " 1.2.3.4",
                               "1.2.3.4.", "1.2.3.+4", "1.2.3.4 ",  "99999999999.0.0.0"};
    for (const char* ip : addresses) {
        m_log.Clear();
        EXPECT_EQ(EncryptTool::IP2Long(ip, true), "") << ip;
        EXPECT_EQ(m_log.Count(LogType::Error), 1u) << ip;
    }
    // One optional sign and decimal digits are all that is accepted, without spaces around them.
    // 9223372036854775808 is one above the largest signed 64-bit value, so it fails although the
    // same digits with a minus are valid.
    const char* values[] = {"",  "abc", "1.5", "9223372036854775808", "+-1", "--1", " 5", "5 ",
                            "+", "-",   "0x10"};
    for (const char* val : values) {
        m_log.Clear();
        EXPECT_EQ(EncryptTool::Long2IP(val, true), "") << val;
        EXPECT_EQ(m_log.Count(LogType::Error), 1u) << val;
    }
}

}  // namespace
