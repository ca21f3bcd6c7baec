/*
 * Transforms text, paths and bytes: encodings, Base64, URI escapes, XOR scrambling, MD5, TEA and
 * IPv4 numbers. The path methods build on the string methods, which join the scrambler to Base64;
 * decrypting runs the same steps backwards. Scrambling and TEA change the caller's vector in place
 * and keep its length. No state is held between calls, but the string and path methods read the
 * scrambler's addend from the current BuildSettings, so both directions need the same setting.
 */
#include "startup/release/EncryptTool.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "engine/log/Log.h"

#include "startup/release/Base64.h"
#include "startup/release/BuildSettings.h"
#include "startup/release/Md5.h"
#include "startup/release/TextEncoding.h"
#include "util/Utf8.h"

namespace {

// The span only views the string's storage, so text must outlive it.
std::span<const uint8_t> BytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

// -----------------------------------------------------------------------------------------
// Encodings

std::vector<uint8_t> EncryptTool::EncodingConvert(const std::vector<uint8_t>& source,
                                                  int sourceCodePage, int destCodePage) {
    return TextEncoding::Convert(source, sourceCodePage, destCodePage);
}

// The string's bytes are taken as UTF-8 as they stand; nothing is checked or converted.
std::vector<uint8_t> EncryptTool::ToUtf8Bytes(const std::string& source) {
    return std::vector<uint8_t>(source.begin(), source.end());
}

std::string EncryptTool::FromUtf8Bytes(const std::vector<uint8_t>& source) {
    return Utf8::ToValid(
        std::string_view(reinterpret_cast<const char*>(source.data()), source.size()));
}

std::string EncryptTool::ToBase64(const std::string& source) {
    return Base64::Encode(BytesOf(source));
}

// The decoded bytes pass through FromUtf8Bytes, so this is meant for text; binary data should use
// Base64::Decode directly.
std::string EncryptTool::FromBase64(const std::string& source) {
    std::string reason;
    const auto bytes = Base64::Decode(source, &reason);
    ENGINE_FAIL_IF(!bytes, std::string(), "EncryptTool.FromBase64: bad Base64: {}", reason);
    return FromUtf8Bytes(*bytes);
}

// -----------------------------------------------------------------------------------------
// URI escaping

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool IsReserved(unsigned char c) {
    return std::string_view(":/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

// Works byte by byte, so "é" becomes "%C3%A9". ignoreSlash spares the whole reserved set, not only
// '/': with it "a/b?c" stays as it is, without it the result is "a%2Fb%3Fc". '%' belongs to
// neither set and is escaped in both modes.
std::string EncryptTool::ToUriString(const std::string& source, bool ignoreSlash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(source.size());
    for (const char ch : source) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c) || (ignoreSlash && IsReserved(c))) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// A run of consecutive escapes is decoded together, so that a character escaped as several
// UTF-8 bytes comes back whole; bytes of the run that do not form UTF-8 keep their escapes.
std::string EncryptTool::FromeUriString(const std::string& source) {
    const size_t n = source.size();
    // The bound keeps both digits inside the string. A cut-off "%4" or a "%zz" is no escape and is
    // copied literally.
    const auto isEscape = [&](size_t at) {
        return at + 2 < n && source[at] == '%' && HexValue(source[at + 1]) >= 0 &&
               HexValue(source[at + 2]) >= 0;
    };
    std::string out;
    out.reserve(n);
    std::vector<uint8_t> run;
    size_t i = 0;
    while (i < n) {
        if (!isEscape(i)) {
            out.push_back(source[i]);
            ++i;
            continue;
        }
        const size_t runStart = i;
        run.clear();
        while (isEscape(i)) {
            run.push_back(
                static_cast<uint8_t>(HexValue(source[i + 1]) * 16 + HexValue(source[i + 2])));
            i += 3;
        }
        size_t k = 0;
        while (k < run.size()) {
            // The loop advances by step.length in both cases, so it ends only if Next reports at
            // least one byte for invalid input as well.
            const Utf8::Step step = Utf8::Next(run.data() + k, run.size() - k);
            if (step.valid) {
                out.append(reinterpret_cast<const char*>(run.data() + k), step.length);
            } else {
                // Each byte of the run took three source characters, so byte k began at runStart +
                // k * 3. In "%41%FF" the first escape becomes 'A'; 0xFF cannot occur in UTF-8, so
                // "%FF" is copied from offset 3 with its original letter case.
                out.append(source, runStart + k * 3, step.length * 3);
            }
            k += step.length;
        }
    }
    return out;
}

// -----------------------------------------------------------------------------------------
// Scrambling

namespace {

// The key index follows the 32-bit signed arithmetic the protecting tool uses: the sum and
// the square wrap (done in unsigned, where wrapping is defined) and % truncates.
bool Scramble(std::vector<uint8_t>& data, std::span<const uint8_t> key, int64_t offset,
              int64_t count, int corrected) {
    // This comes before the key check, so empty data succeeds even with an empty key.
    if (count <= 0) {
        return true;
    }
    ENGINE_FAIL_IF(key.empty(), false, "EncryptTool.Encrypt: the key is empty");
    ENGINE_FAIL_IF(key.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()), false,
                   "EncryptTool.Encrypt: the key is too long");
    const auto size = static_cast<int64_t>(data.size());
    // Comparing count with size - offset avoids the overflow that offset + count could cause.
    ENGINE_FAIL_IF(offset < 0 || offset > size || count > size - offset, false,
                   "EncryptTool.Encrypt: range offset={} count={} is outside the {} bytes", offset,
                   count, size);
    const auto length = static_cast<int32_t>(key.size());
    // One key byte is chosen for the whole range. With a 16-byte key, count 100 and addend 7, base
    // is 4, sum 11, square 121 and index 121 % 16 = 9, so each byte is XORed with key[9]. Undoing
    // it needs the same count, key and addend.
    const auto base = static_cast<int32_t>(count % length);
    const auto sum =
        static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(corrected));
    const auto square =
        static_cast<int32_t>(static_cast<uint32_t>(sum) * static_cast<uint32_t>(sum));
    const int32_t index = square % length;
    // A wrapped square can be negative, and % keeps its sign: a sum of 50000 squares to
    // 2500000000, which wraps to -1794967296. Such a call is refused before any byte changes.
    ENGINE_FAIL_IF(index < 0, false, "EncryptTool.Encrypt: the key index is negative");
    const uint8_t mask = key[static_cast<size_t>(index)];
    const auto first = data.begin() + offset;
    for (auto it = first; it != first + count; ++it) {
        *it ^= mask;
    }
    return true;
}

}  // namespace

// A refused call returns the data unchanged. A second call with the same arguments restores what
// the first one scrambled.
std::vector<uint8_t>& EncryptTool::Encrypt(std::vector<uint8_t>& data, std::span<const uint8_t> key,
                                           int64_t offset, int64_t count, int corrected) {
    Scramble(data, key, offset, count, corrected);
    return data;
}

// Base64 preserves the byte count, so DecryptString derives the same mask from the decoded length.
std::string EncryptTool::EncryptString(const std::string& source, const std::string& key) {
    std::vector<uint8_t> bytes = ToUtf8Bytes(source);
    if (!Scramble(bytes, BytesOf(key), 0, static_cast<int64_t>(bytes.size()),
                  BuildSettings::current().scramblerCorrected)) {
        return {};
    }
    return Base64::Encode(bytes);
}

std::string EncryptTool::DecryptString(const std::string& source, const std::string& key) {
    std::string reason;
    std::optional<std::vector<uint8_t>> bytes = Base64::Decode(source, &reason);
    // The order matters: *bytes may be read only once decoding has succeeded. Bad Base64 gives an
    // empty string and its reason is dropped, whereas FromBase64 passes the reason on.
    if (!bytes || !Scramble(*bytes, BytesOf(key), 0, static_cast<int64_t>(bytes->size()),
                            BuildSettings::current().scramblerCorrected)) {
        return {};
    }
    return FromUtf8Bytes(*bytes);
}

std::string EncryptTool::EncryptPath(const std::string& source, const std::string& key) {
    std::string out = EncryptString(source, key);
    // A '/' from Base64 would read as a folder separator. '_' is not in the Base64 alphabet, so
    // DecryptPath can swap it back without ambiguity.
    std::replace(out.begin(), out.end(), '/', '_');
    return out;
}

std::string EncryptTool::DecryptPath(const std::string& source, const std::string& key) {
    std::string text = source;
    std::replace(text.begin(), text.end(), '_', '/');
    return DecryptString(text, key);
}

// -----------------------------------------------------------------------------------------
// MD5

std::string EncryptTool::GenerateStreamMD5(std::istream& stream) {
    ENGINE_FAIL_IF(!stream, std::string(), "GenerateStreamMD5 failed: the stream is not readable");
    Md5 md5;
    std::array<char, 65536> buffer;
    // The last read is usually short and sets the fail state, yet still delivers gcount() bytes;
    // they are hashed before the stream is tested again.
    while (stream) {
        stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        md5.Update(buffer.data(), static_cast<size_t>(stream.gcount()));
    }
    // Only reaching the end counts as success; a loop left for another reason would otherwise
    // yield the digest of a partial stream.
    ENGINE_FAIL_IF(stream.bad() || !stream.eof(), std::string(),
                   "GenerateStreamMD5 failed: reading the stream failed");
    return md5.FinalHex();
}

std::string EncryptTool::GenerateBytesMD5(const std::vector<uint8_t>& bytes) {
    return Md5::Hex(bytes.data(), bytes.size());
}

std::string EncryptTool::GenerateStringMD5(const std::string& str) {
    return Md5::Hex(str.data(), str.size());
}

// Read with stdio rather than a stream, for the system's reason when opening or reading
// fails (a missing file, a folder).
std::string EncryptTool::GenerateFileMD5(const std::string& path) {
    // The error number comes in as an argument, fixed before the string building and logging here
    // can change errno.
    const auto fail = [&](int error) {
        engine::Log::Write(engine::LogType::Error, "GenerateFileMD5 failed: " + path + "\n" +
                                                       std::generic_category().message(error));
        return std::string();
    };
    errno = 0;
    // The deleter closes the file on each way out, including the failure returns.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        return fail(errno);
    }
    Md5 md5;
    std::array<char, 65536> buffer;
    for (;;) {
        // Cleared before each read, so that a value found after a failure belongs to that read.
        errno = 0;
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        md5.Update(buffer.data(), got);
        // A short count means either the end or an error, and ferror tells them apart. A file of
        // exactly 65536 bytes takes a second read, which returns 0. EIO is used when the library
        // set no errno.
        if (got < buffer.size()) {
            if (std::ferror(file.get())) {
                return fail(errno != 0 ? errno : EIO);
            }
            break;
        }
    }
    return md5.FinalHex();
}

// -----------------------------------------------------------------------------------------
// TEA

namespace {

constexpr uint32_t kTeaDelta = 0x9E3779B9u;
constexpr int kTeaCycles = 16;
// The product wraps at 32 bits. It equals the sum used in the last encryption cycle, where
// decryption has to start counting down.
constexpr uint32_t kTeaDecryptSum = kTeaDelta * kTeaCycles;  // 0xE3779B90
// Seven entries are enough, because the tail holds length % 8 bytes.
constexpr uint8_t kTeaTailMask[7] = {0x9E, 0x37, 0x79, 0xB9, 0x9E, 0x37, 0x79};

void Tea(std::vector<uint8_t>& data, std::span<const uint8_t> key, bool encrypt) {
    const size_t keyLength = key.size();
    // The key is read as four big-endian words. Missing bytes count as zero and those after the
    // sixteenth are ignored: a 5-byte key fills k0 and the top byte of k1.
    const uint32_t k0 = EncryptTool::ReadFixedUInt32(key, 0, keyLength);
    const uint32_t k1 = EncryptTool::ReadFixedUInt32(key, 4, keyLength);
    const uint32_t k2 = EncryptTool::ReadFixedUInt32(key, 8, keyLength);
    const uint32_t k3 = EncryptTool::ReadFixedUInt32(key, 12, keyLength);
    const size_t length = data.size();
    // Only whole 8-byte blocks go through the cycles: 20 bytes give whole = 16 and a tail of 4.
    const size_t whole = length / 8 * 8;
    for (size_t block = 0; block < whole; block += 8) {
        uint32_t y = EncryptTool::ReadFixedUInt32(data, block, length);
        uint32_t z = EncryptTool::ReadFixedUInt32(data, block + 4, length);
        if (encrypt) {
            uint32_t sum = kTeaDelta;
            for (int i = 0; i < kTeaCycles; ++i) {
                y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
                z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
                sum += kTeaDelta;
            }
        } else {
            uint32_t sum = kTeaDecryptSum;
            for (int i = 0; i < kTeaCycles; ++i) {
                // Encryption changed z last, using the new y, so z is restored first, while y
                // still has that value. Swapping these two lines would break the round trip.
                z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
                y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
                sum -= kTeaDelta;
            }
        }
        EncryptTool::WriteFixedUInt32(y, data, block, length);
        EncryptTool::WriteFixedUInt32(z, data, block + 4, length);
    }
    // XOR is its own inverse, so the tail needs no separate branch for each direction.
    for (size_t i = whole; i < length; ++i) {
        data[i] ^= kTeaTailMask[i - whole];
    }
}

}  // namespace

std::vector<uint8_t>& EncryptTool::TeaEncrypt(std::vector<uint8_t>& data,
                                              std::span<const uint8_t> key) {
    // ReadFixedUInt32 would turn an empty key into four zero words, so it is refused here and the
    // data comes back unchanged.
    ENGINE_FAIL_IF(key.empty(), data, "EncryptTool.TeaEncrypt: the key is empty");
    Tea(data, key, true);
    return data;
}

std::vector<uint8_t>& EncryptTool::TeaDecrypt(std::vector<uint8_t>& data,
                                              std::span<const uint8_t> key) {
    ENGINE_FAIL_IF(key.empty(), data, "EncryptTool.TeaDecrypt: the key is empty");
    Tea(data, key, false);
    return data;
}

// Reads big-endian and takes bytes beyond the end as zero: {0x12, 0x34} at offset 0 gives
// 0x12340000. length can narrow the readable range but not extend it past the span.
uint32_t EncryptTool::ReadFixedUInt32(std::span<const uint8_t> input, size_t offset,
                                      size_t length) {
    const size_t end = std::min(length, input.size());
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = offset + i;
        // at >= offset is false only when offset + i has wrapped around, which would otherwise
        // read from the start of the input.
        const uint32_t byte = at >= offset && at < end ? input[at] : 0;
        value = (value << 8) | byte;
    }
    return value;
}

// Writes the high byte first, matching ReadFixedUInt32. Bytes that would land past the end are
// dropped; the vector does not grow.
void EncryptTool::WriteFixedUInt32(uint32_t value, std::vector<uint8_t>& output, size_t offset,
                                   size_t length) {
    const size_t end = std::min(length, output.size());
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = offset + i;
        if (at >= offset && at < end) {
            output[at] = static_cast<uint8_t>(value >> (24 - 8 * i));
        }
    }
}

// -----------------------------------------------------------------------------------------
// IPv4

namespace {

bool IsDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Leading zeros are read as decimal, so "010" is 10. A run of digits too long for 32 bits fails
// through ec rather than wrapping into range.
bool ParseOctet(std::string_view text, uint32_t* value) {
    if (!IsDigits(text)) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && ptr == text.data() + text.size() && *value <= 255;
}

}  // namespace

std::string EncryptTool::IP2Long(const std::string& ipv4, bool bigEndian) {
    std::array<uint32_t, 4> parts{};
    size_t count = 0;
    bool ok = true;
    size_t start = 0;
    for (;;) {
        const size_t dot = ipv4.find('.', start);
        const std::string_view part = std::string_view(ipv4).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start);
        // The count is tested first, so a fifth part is refused before parts is indexed past its
        // end. "1..2" fails on its empty part; "1.2.3" leaves the loop with count 3 and fails
        // below.
        if (count == parts.size() || !ParseOctet(part, &parts[count])) {
            ok = false;
            break;
        }
        ++count;
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    ENGINE_FAIL_IF(!ok || count != parts.size(), std::string(),
                   "IP2Long failed: \"{}\" is not an IPv4 address a.b.c.d", ipv4);
    const auto [a, b, c, d] = parts;
    const uint32_t value =
        bigEndian ? (a << 24) | (b << 16) | (c << 8) | d : (d << 24) | (c << 16) | (b << 8) | a;
    return fmt::format("{}", value);
}

std::string EncryptTool::Long2IP(const std::string& val, bool bigEndian) {
    std::string_view text(val);
    // from_chars accepts a leading '-' but not a '+', so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const bool negative = !text.empty() && text.front() == '-';
    int64_t number = 0;
    bool ok = IsDigits(negative ? text.substr(1) : text);
    if (ok) {
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        ok = ec == std::errc() && ptr == text.data() + text.size();
    }
    // Once its plus is stripped, "+-5" looks like a valid "-5"; the test on val's first character
    // refuses it.
    ENGINE_FAIL_IF(!ok || (negative && val.front() == '+'), std::string(),
                   "Long2IP failed: \"{}\" is not a signed 64-bit decimal", val);
    const auto low = static_cast<uint32_t>(number);
    const uint32_t b0 = low >> 24;
    const uint32_t b1 = (low >> 16) & 255;
    const uint32_t b2 = (low >> 8) & 255;
    const uint32_t b3 = low & 255;
    return bigEndian ? fmt::format("{}.{}.{}.{}", b0, b1, b2, b3)
                     : fmt::format("{}.{}.{}.{}", b3, b2, b1, b0);
}
