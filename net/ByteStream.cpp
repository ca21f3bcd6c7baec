#include "net/ByteStream.h"

#include <cstring>
#include <mutex>

#include "engine/log/Log.h"

namespace GameNet {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence that starts at text[i], or 0 with bad set to the
// length of the maximal ill-formed subpart to replace.
size_t SequenceLength(std::string_view text, size_t i, size_t& bad) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t need = 0;
    uint8_t lo = 0x80;
    uint8_t hi = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead == 0xE0) {
        need = 2;
        lo = 0xA0;  // no overlong forms
    } else if (lead == 0xED) {
        need = 2;
        hi = 0x9F;  // no surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        need = 2;
    } else if (lead == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        need = 3;
    } else if (lead == 0xF4) {
        need = 3;
        hi = 0x8F;  // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    size_t j = i + 1;
    for (size_t k = 0; k < need; ++k, ++j) {
        if (j >= text.size()) {
            bad = j - i;
            return 0;
        }
        const auto c = static_cast<uint8_t>(text[j]);
        if (c < lo || c > hi) {
            bad = j - i;
            return 0;
        }
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

}  // namespace

std::string ToValidUtf8(std::string_view text) {
    std::string out;
    size_t i = 0;
    size_t copiedTo = 0;  // text[copiedTo, i) is valid and not yet copied
    while (i < text.size()) {
        size_t bad = 0;
        const size_t n = SequenceLength(text, i, bad);
        if (n > 0) {
            i += n;
            continue;
        }
        if (out.empty()) {
            out.reserve(text.size() + 8);
        }
        out.append(text.substr(copiedTo, i - copiedTo));
        out.append(kReplacement);
        i += bad;
        copiedTo = i;
    }
    if (copiedTo == 0) {
        return std::string(text);
    }
    out.append(text.substr(copiedTo));
    return out;
}

bool ByteStream::IsBigEndian() {
    static std::once_flag once;
    std::call_once(once, [] {
        const uint32_t probe = 0xAABBCCDDu;
        uint8_t bytes[4];
        std::memcpy(bytes, &probe, sizeof bytes);
        s_byteOrder.store(bytes[0] == 0xDD ? 1 : 2, std::memory_order_release);
        engine::Log::Info("Byte Order: 0x{:x} 0x{:x} 0x{:x} 0x{:x}", bytes[0], bytes[1], bytes[2],
                          bytes[3]);
    });
    return true;
}

}  // namespace GameNet
