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
#include <iconv.h>
#include <openssl/evp.h>

#include "engine/log/Log.h"

#include "startup/release/BuildSettings.h"

namespace {

// ---------------------------------------------------------------------------------------
// UTF-8

struct Utf8Step {
    size_t length;  // bytes consumed: the sequence, or the maximal invalid subpart (>= 1)
    bool valid;
    char32_t codePoint;
};

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF. An
// invalid sequence consumes its longest prefix that could still have started a valid one,
// so each maximal invalid subpart becomes one U+FFFD.
Utf8Step NextUtf8(const uint8_t* p, size_t n) {
    const uint8_t lead = p[0];
    if (lead < 0x80) {
        return {1, true, lead};
    }
    size_t trail = 0;
    char32_t cp = 0;
    uint8_t lo = 0x80;
    uint8_t hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        cp = lead & 0x0Fu;
        lo = lead == 0xE0 ? 0xA0 : 0x80;
        hi = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        cp = lead & 0x07u;
        lo = lead == 0xF0 ? 0x90 : 0x80;
        hi = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false, 0};
    }
    for (size_t i = 1; i <= trail; ++i) {
        if (i >= n || p[i] < lo || p[i] > hi) {
            return {i, false, 0};
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    return {trail + 1, true, cp};
}

constexpr char32_t kReplacement = 0xFFFD;

template <typename Bytes>
void AppendUtf8(Bytes& out, char32_t cp) {
    using T = typename Bytes::value_type;
    if (cp < 0x80) {
        out.push_back(static_cast<T>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<T>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<T>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<T>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<T>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<T>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<T>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<T>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<T>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<T>(0x80 | (cp & 0x3F)));
    }
}

std::u32string DecodeUtf8(const uint8_t* p, size_t n) {
    std::u32string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const Utf8Step step = NextUtf8(p + i, n - i);
        out.push_back(step.valid ? step.codePoint : kReplacement);
        i += step.length;
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Code pages

struct CodePage {
    int number;
    const char* iconvName;
    // Bytes skipped after an invalid sequence: the encoding's code unit.
    size_t unit;
};

constexpr int kUtf8CodePage = 65001;

// Stateful encodings (ISO-2022-*, UTF-7, HZ) are left out: skipping a bad byte would lose
// their shift state.
constexpr CodePage kCodePages[] = {
    {65001, "UTF-8", 1},       {1200, "UTF-16LE", 2},     {1201, "UTF-16BE", 2},
    {12000, "UTF-32LE", 4},    {12001, "UTF-32BE", 4},    {20127, "US-ASCII", 1},
    {28591, "ISO-8859-1", 1},  {28592, "ISO-8859-2", 1},  {28593, "ISO-8859-3", 1},
    {28594, "ISO-8859-4", 1},  {28595, "ISO-8859-5", 1},  {28596, "ISO-8859-6", 1},
    {28597, "ISO-8859-7", 1},  {28598, "ISO-8859-8", 1},  {28599, "ISO-8859-9", 1},
    {28603, "ISO-8859-13", 1}, {28605, "ISO-8859-15", 1}, {1250, "CP1250", 1},
    {1251, "CP1251", 1},       {1252, "CP1252", 1},       {1253, "CP1253", 1},
    {1254, "CP1254", 1},       {1255, "CP1255", 1},       {1256, "CP1256", 1},
    {1257, "CP1257", 1},       {1258, "CP1258", 1},       {437, "CP437", 1},
    {850, "CP850", 1},         {866, "CP866", 1},         {874, "CP874", 1},
    {20866, "KOI8-R", 1},      {21866, "KOI8-U", 1},      {10000, "MACINTOSH", 1},
    {932, "CP932", 1},         {936, "CP936", 1},         {949, "CP949", 1},
    {950, "CP950", 1},         {54936, "GB18030", 1},     {20936, "GB2312", 1},
    {51936, "EUC-CN", 1},      {20932, "EUC-JP", 1},      {51932, "EUC-JP", 1},
    {51949, "EUC-KR", 1},
};

const CodePage* FindCodePage(int number) {
    for (const CodePage& page : kCodePages) {
        if (page.number == number) {
            return &page;
        }
    }
    return nullptr;
}

// The wide side of every iconv conversion; explicit byte order, so no byte order mark.
constexpr const char* kWide = "UTF-32LE";

class Iconv {
public:
    Iconv() = default;
    ~Iconv() {
        if (m_cd != invalid()) {
            iconv_close(m_cd);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool Open(const char* to, const char* from, std::string* reason) {
        m_cd = iconv_open(to, from);
        if (m_cd == invalid()) {
            *reason = fmt::format("iconv cannot convert from {} to {}: {}", from, to,
                                  std::generic_category().message(errno));
            return false;
        }
        return true;
    }

    // One iconv call; returns the errno of a failure, 0 on success.
    int Step(const char** in, size_t* inLeft, std::vector<char>& out) {
        std::array<char, 4096> buffer;
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        // iconv never writes through its input pointer; the cast is for its C signature.
        char** inPtr = in != nullptr ? const_cast<char**>(in) : nullptr;
        const size_t result = iconv(m_cd, inPtr, inLeft, &outPtr, &outLeft);
        const int error = result == static_cast<size_t>(-1) ? errno : 0;
        out.insert(out.end(), buffer.data(), outPtr);
        return error;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t m_cd = invalid();
};

std::u32string WideToCodePoints(const std::vector<char>& wide) {
    std::u32string out;
    out.reserve(wide.size() / 4);
    for (size_t i = 0; i + 4 <= wide.size(); i += 4) {
        const auto b = [&](size_t k) {
            return static_cast<char32_t>(static_cast<uint8_t>(wide[i + k]));
        };
        out.push_back(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
    }
    return out;
}

std::vector<char> CodePointsToWide(const std::u32string& text) {
    std::vector<char> wide;
    wide.reserve(text.size() * 4);
    for (const char32_t cp : text) {
        for (int shift = 0; shift < 32; shift += 8) {
            wide.push_back(static_cast<char>(static_cast<uint8_t>(cp >> shift)));
        }
    }
    return wide;
}

std::u32string DecodeWith(Iconv& decoder, const CodePage& page,
                          const std::vector<uint8_t>& source) {
    std::vector<char> wide;
    std::u32string out;
    const char* in = reinterpret_cast<const char*>(source.data());
    size_t inLeft = source.size();
    while (inLeft > 0) {
        const int error = decoder.Step(&in, &inLeft, wide);
        if (error == 0 || error == E2BIG) {
            continue;
        }
        // Keep what came before the bad sequence, then its replacement.
        out += WideToCodePoints(wide);
        out.push_back(kReplacement);
        wide.clear();
        if (error != EILSEQ) {
            // An incomplete sequence at the end (EINVAL) or an unexpected failure.
            break;
        }
        const size_t skip = std::min(page.unit, inLeft);
        in += skip;
        inLeft -= skip;
    }
    out += WideToCodePoints(wide);
    return out;
}

std::vector<uint8_t> EncodeWith(Iconv& encoder, const std::u32string& text) {
    const std::vector<char> wide = CodePointsToWide(text);
    static constexpr char kQuestionMark[4] = {'?', 0, 0, 0};
    std::vector<char> out;
    const char* in = wide.data();
    size_t inLeft = wide.size();
    while (inLeft > 0) {
        const int error = encoder.Step(&in, &inLeft, out);
        if (error == 0 || error == E2BIG) {
            continue;
        }
        if (error != EILSEQ) {
            break;
        }
        // A character the target cannot hold: "?" in the target's own encoding.
        const char* mark = kQuestionMark;
        size_t markLeft = sizeof(kQuestionMark);
        while (markLeft > 0 && encoder.Step(&mark, &markLeft, out) == E2BIG) {
        }
        const size_t skip = std::min<size_t>(4, inLeft);
        in += skip;
        inLeft -= skip;
    }
    // Returns a stateful target to its initial shift state.
    encoder.Step(nullptr, nullptr, out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// ---------------------------------------------------------------------------------------
// Base64

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const uint8_t* data, size_t n) {
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    if (n - i == 1) {
        const uint32_t v = uint32_t{data[i]} << 16;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.append("==");
    } else if (n - i == 2) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Unused low bits of the last symbol are not checked, as lenient decoders do.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text, std::string* reason) {
    std::string symbols;
    symbols.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            symbols.push_back(c);
        }
    }
    if (symbols.size() % 4 != 0) {
        *reason = fmt::format("length {} is not a multiple of 4", symbols.size());
        return std::nullopt;
    }
    size_t padding = 0;
    while (padding < symbols.size() && symbols[symbols.size() - 1 - padding] == '=') {
        ++padding;
    }
    if (padding > 2) {
        *reason = "too much padding";
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(symbols.size() / 4 * 3);
    const size_t dataSymbols = symbols.size() - padding;
    uint32_t acc = 0;
    for (size_t i = 0; i < dataSymbols; ++i) {
        const int value = Base64Value(symbols[i]);
        if (value < 0) {
            *reason = fmt::format("invalid character at {}", i);
            return std::nullopt;
        }
        acc = (acc << 6) | static_cast<uint32_t>(value);
        if (i % 4 == 3) {
            out.push_back(static_cast<uint8_t>(acc >> 16));
            out.push_back(static_cast<uint8_t>(acc >> 8));
            out.push_back(static_cast<uint8_t>(acc));
            acc = 0;
        }
    }
    if (padding == 2) {
        out.push_back(static_cast<uint8_t>(acc >> 4));
    } else if (padding == 1) {
        out.push_back(static_cast<uint8_t>(acc >> 10));
        out.push_back(static_cast<uint8_t>(acc >> 2));
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Scrambler

// The key index follows the 32-bit signed arithmetic the protecting tool uses: the sum and
// the square wrap (done in unsigned, where wrapping is defined) and % truncates.
bool Scramble(std::vector<uint8_t>& data, std::span<const uint8_t> key, int64_t offset,
              int64_t count, int corrected) {
    if (count <= 0) {
        return true;
    }
    ENGINE_FAIL_IF(key.empty(), false, "EncryptTool.Encrypt: the key is empty");
    ENGINE_FAIL_IF(key.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()), false,
                   "EncryptTool.Encrypt: the key is too long");
    const auto size = static_cast<int64_t>(data.size());
    ENGINE_FAIL_IF(offset < 0 || offset > size || count > size - offset, false,
                   "EncryptTool.Encrypt: range offset={} count={} is outside the {} bytes", offset,
                   count, size);
    const auto length = static_cast<int32_t>(key.size());
    const auto base = static_cast<int32_t>(count % length);
    const auto sum =
        static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(corrected));
    const auto square =
        static_cast<int32_t>(static_cast<uint32_t>(sum) * static_cast<uint32_t>(sum));
    const int32_t index = square % length;
    ENGINE_FAIL_IF(index < 0, false, "EncryptTool.Encrypt: the key index is negative");
    const uint8_t mask = key[static_cast<size_t>(index)];
    const auto first = data.begin() + offset;
    for (auto it = first; it != first + count; ++it) {
        *it ^= mask;
    }
    return true;
}

std::span<const uint8_t> BytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// ---------------------------------------------------------------------------------------
// MD5

class Md5 {
public:
    Md5() : m_ctx(EVP_MD_CTX_new()) {
        m_ok = m_ctx != nullptr && EVP_DigestInit_ex(m_ctx.get(), EVP_md5(), nullptr) == 1;
    }

    void Update(const void* data, size_t n) {
        if (m_ok && n > 0) {
            m_ok = EVP_DigestUpdate(m_ctx.get(), data, n) == 1;
        }
    }

    // 32 lower-case hex digits; empty when the digest could not be made.
    std::string FinalHex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_ctx.get(), digest.data(), &length) != 1) {
            engine::Log::Error("EncryptTool: the MD5 digest is not available");
            return {};
        }
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out;
        out.reserve(length * 2);
        for (unsigned int i = 0; i < length; ++i) {
            out.push_back(kHex[digest[i] >> 4]);
            out.push_back(kHex[digest[i] & 15]);
        }
        return out;
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_ctx;
    bool m_ok = false;
};

std::string Md5Hex(const void* data, size_t n) {
    Md5 md5;
    md5.Update(data, n);
    return md5.FinalHex();
}

// ---------------------------------------------------------------------------------------
// TEA

constexpr uint32_t kTeaDelta = 0x9E3779B9u;
constexpr int kTeaCycles = 16;
constexpr uint32_t kTeaDecryptSum = kTeaDelta * kTeaCycles;  // 0xE3779B90
constexpr uint8_t kTeaTailMask[7] = {0x9E, 0x37, 0x79, 0xB9, 0x9E, 0x37, 0x79};

void Tea(std::vector<uint8_t>& data, std::span<const uint8_t> key, bool encrypt) {
    const size_t keyLength = key.size();
    const uint32_t k0 = EncryptTool::ReadFixedUInt32(key, 0, keyLength);
    const uint32_t k1 = EncryptTool::ReadFixedUInt32(key, 4, keyLength);
    const uint32_t k2 = EncryptTool::ReadFixedUInt32(key, 8, keyLength);
    const uint32_t k3 = EncryptTool::ReadFixedUInt32(key, 12, keyLength);
    const size_t length = data.size();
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
                z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
                y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
                sum -= kTeaDelta;
            }
        }
        EncryptTool::WriteFixedUInt32(y, data, block, length);
        EncryptTool::WriteFixedUInt32(z, data, block + 4, length);
    }
    for (size_t i = whole; i < length; ++i) {
        data[i] ^= kTeaTailMask[i - whole];
    }
}

// ---------------------------------------------------------------------------------------
// Numbers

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

bool ParseOctet(std::string_view text, uint32_t* value) {
    if (!IsDigits(text)) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && ptr == text.data() + text.size() && *value <= 255;
}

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

// -----------------------------------------------------------------------------------------
// Encodings

// Both sides go through UTF-32: the source is decoded with U+FFFD for what it cannot read
// and the target is encoded with "?" for what it cannot hold, as the platform's default
// fallbacks do. UTF-8 is decoded and encoded here so that its replacement rule matches
// FromUtf8Bytes.
std::vector<uint8_t> EncryptTool::EncodingConvert(const std::vector<uint8_t>& source,
                                                  int sourceCodePage, int destCodePage) {
    const CodePage* from = FindCodePage(sourceCodePage);
    const CodePage* to = FindCodePage(destCodePage);
    std::string reason;
    Iconv decoder;
    Iconv encoder;
    if (from == nullptr || to == nullptr) {
        reason = fmt::format("code page {} is not supported",
                             from == nullptr ? sourceCodePage : destCodePage);
    } else if (from->number != kUtf8CodePage) {
        decoder.Open(kWide, from->iconvName, &reason);
    }
    if (reason.empty() && to->number != kUtf8CodePage) {
        encoder.Open(to->iconvName, kWide, &reason);
    }
    if (!reason.empty()) {
        engine::Log::Error("EncodingConvert failed: source code page={0}, dest code page={1} \n{2}",
                           sourceCodePage, destCodePage, reason);
        return source;
    }

    const std::u32string text = from->number == kUtf8CodePage
                                    ? DecodeUtf8(source.data(), source.size())
                                    : DecodeWith(decoder, *from, source);
    if (to->number != kUtf8CodePage) {
        return EncodeWith(encoder, text);
    }
    std::vector<uint8_t> out;
    out.reserve(text.size());
    for (const char32_t cp : text) {
        AppendUtf8(out, cp);
    }
    return out;
}

std::vector<uint8_t> EncryptTool::ToUtf8Bytes(const std::string& source) {
    return std::vector<uint8_t>(source.begin(), source.end());
}

std::string EncryptTool::FromUtf8Bytes(const std::vector<uint8_t>& source) {
    std::string out;
    out.reserve(source.size());
    size_t i = 0;
    while (i < source.size()) {
        const Utf8Step step = NextUtf8(source.data() + i, source.size() - i);
        if (step.valid) {
            out.append(reinterpret_cast<const char*>(source.data() + i), step.length);
        } else {
            AppendUtf8(out, kReplacement);
        }
        i += step.length;
    }
    return out;
}

std::string EncryptTool::ToBase64(const std::string& source) {
    return Base64Encode(reinterpret_cast<const uint8_t*>(source.data()), source.size());
}

std::string EncryptTool::FromBase64(const std::string& source) {
    std::string reason;
    const auto bytes = Base64Decode(source, &reason);
    ENGINE_FAIL_IF(!bytes, std::string(), "EncryptTool.FromBase64: bad Base64: {}", reason);
    return FromUtf8Bytes(*bytes);
}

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
            const Utf8Step step = NextUtf8(run.data() + k, run.size() - k);
            if (step.valid) {
                out.append(reinterpret_cast<const char*>(run.data() + k), step.length);
            } else {
                out.append(source, runStart + k * 3, step.length * 3);
            }
            k += step.length;
        }
    }
    return out;
}

// -----------------------------------------------------------------------------------------
// Scrambling

std::vector<uint8_t>& EncryptTool::Encrypt(std::vector<uint8_t>& data, std::span<const uint8_t> key,
                                           int64_t offset, int64_t count, int corrected) {
    Scramble(data, key, offset, count, corrected);
    return data;
}

std::string EncryptTool::EncryptString(const std::string& source, const std::string& key) {
    std::vector<uint8_t> bytes = ToUtf8Bytes(source);
    if (!Scramble(bytes, BytesOf(key), 0, static_cast<int64_t>(bytes.size()),
                  BuildSettings::current().scramblerCorrected)) {
        return {};
    }
    return Base64Encode(bytes.data(), bytes.size());
}

std::string EncryptTool::DecryptString(const std::string& source, const std::string& key) {
    std::string reason;
    std::optional<std::vector<uint8_t>> bytes = Base64Decode(source, &reason);
    if (!bytes || !Scramble(*bytes, BytesOf(key), 0, static_cast<int64_t>(bytes->size()),
                            BuildSettings::current().scramblerCorrected)) {
        return {};
    }
    return FromUtf8Bytes(*bytes);
}

std::string EncryptTool::EncryptPath(const std::string& source, const std::string& key) {
    std::string out = EncryptString(source, key);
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
    while (stream) {
        stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        md5.Update(buffer.data(), static_cast<size_t>(stream.gcount()));
    }
    ENGINE_FAIL_IF(stream.bad() || !stream.eof(), std::string(),
                   "GenerateStreamMD5 failed: reading the stream failed");
    return md5.FinalHex();
}

std::string EncryptTool::GenerateBytesMD5(const std::vector<uint8_t>& bytes) {
    return Md5Hex(bytes.data(), bytes.size());
}

std::string EncryptTool::GenerateStringMD5(const std::string& str) {
    return Md5Hex(str.data(), str.size());
}

// Read with stdio rather than a stream, for the system's reason when opening or reading
// fails (a missing file, a folder).
std::string EncryptTool::GenerateFileMD5(const std::string& path) {
    const auto fail = [&](int error) {
        engine::Log::Write(engine::LogType::Error, "GenerateFileMD5 failed: " + path + "\n" +
                                                       std::generic_category().message(error));
        return std::string();
    };
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        return fail(errno);
    }
    Md5 md5;
    std::array<char, 65536> buffer;
    for (;;) {
        errno = 0;
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        md5.Update(buffer.data(), got);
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

std::vector<uint8_t>& EncryptTool::TeaEncrypt(std::vector<uint8_t>& data,
                                              std::span<const uint8_t> key) {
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

uint32_t EncryptTool::ReadFixedUInt32(std::span<const uint8_t> input, size_t offset,
                                      size_t length) {
    const size_t end = std::min(length, input.size());
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = offset + i;
        const uint32_t byte = at >= offset && at < end ? input[at] : 0;
        value = (value << 8) | byte;
    }
    return value;
}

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

std::string EncryptTool::IP2Long(const std::string& ipv4, bool bigEndian) {
    std::array<uint32_t, 4> parts{};
    size_t count = 0;
    bool ok = true;
    size_t start = 0;
    for (;;) {
        const size_t dot = ipv4.find('.', start);
        const std::string_view part = std::string_view(ipv4).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start);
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
