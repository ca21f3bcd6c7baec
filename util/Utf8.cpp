#include "util/Utf8.h"

// An invalid sequence consumes its longest prefix that could still have started a valid
// one, so each maximal ill-formed subpart becomes one U+FFFD.
Utf8::Step Utf8::Next(const uint8_t* p, size_t n) {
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
        lo = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        hi = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        cp = lead & 0x07u;
        lo = lead == 0xF0 ? 0x90 : 0x80;
        hi = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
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

std::string Utf8::ToValid(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string out;
    size_t i = 0;
    size_t copiedTo = 0;  // text[copiedTo, i) is valid and not yet copied
    while (i < text.size()) {
        const Step step = Next(bytes + i, text.size() - i);
        if (step.valid) {
            i += step.length;
            continue;
        }
        if (out.empty()) {
            out.reserve(text.size() + 8);
        }
        out.append(text.substr(copiedTo, i - copiedTo));
        Append(out, kReplacement);
        i += step.length;
        copiedTo = i;
    }
    if (copiedTo == 0) {
        return std::string(text);
    }
    out.append(text.substr(copiedTo));
    return out;
}
