#include "startup/release/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <iconv.h>

#include "engine/log/Log.h"

#include "util/Utf8.h"

namespace {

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

std::u32string DecodeUtf8(const std::vector<uint8_t>& source) {
    std::u32string out;
    out.reserve(source.size());
    size_t i = 0;
    while (i < source.size()) {
        const Utf8::Step step = Utf8::Next(source.data() + i, source.size() - i);
        out.push_back(step.valid ? step.codePoint : Utf8::kReplacement);
        i += step.length;
    }
    return out;
}

std::vector<uint8_t> EncodeUtf8(const std::u32string& text) {
    std::vector<uint8_t> out;
    out.reserve(text.size());
    for (const char32_t cp : text) {
        Utf8::Append(out, cp);
    }
    return out;
}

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
        out.push_back(Utf8::kReplacement);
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

}  // namespace

// Both sides go through UTF-32: the source is decoded with U+FFFD for what it cannot read
// and the target is encoded with "?" for what it cannot hold, as the platform's default
// fallbacks do. UTF-8 is decoded and encoded here so that its replacement rule matches
// Utf8::ToValid.
std::vector<uint8_t> TextEncoding::Convert(const std::vector<uint8_t>& source, int sourceCodePage,
                                           int destCodePage) {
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

    const std::u32string text =
        from->number == kUtf8CodePage ? DecodeUtf8(source) : DecodeWith(decoder, *from, source);
    return to->number == kUtf8CodePage ? EncodeUtf8(text) : EncodeWith(encoder, text);
}
