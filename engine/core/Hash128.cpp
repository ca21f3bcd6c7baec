/*
 * Converts a Hash128 to and from its hex text, so that Parse reads back the same words ToString
 * wrote.
 */
#include "engine/core/Hash128.h"

namespace engine {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string Hash128::ToString() const {
    const uint32_t words[4] = {u32_0, u32_1, u32_2, u32_3};
    std::string text(32, '0');
    for (int w = 0; w < 4; ++w) {
        for (int d = 0; d < 8; ++d) {
            // Digit 0 uses shift 28, the top four bits, and digit 7 shift 0, so 0x1234ABCD becomes
            // "1234abcd".
            text[static_cast<size_t>(w * 8 + d)] = kHexDigits[(words[w] >> (28 - 4 * d)) & 0xF];
        }
    }
    return text;
}

Hash128 Hash128::Parse(std::string_view text) {
    if (text.size() != 32) {
        return {};
    }
    uint32_t words[4] = {};
    for (size_t i = 0; i < 32; ++i) {
        const int value = HexValue(text[i]);
        if (value < 0) {
            return {};
        }
        // Each digit pushes the earlier ones up four bits: "1" then "f" gives 0x1f.
        words[i / 8] = (words[i / 8] << 4) | static_cast<uint32_t>(value);
    }
    return {words[0], words[1], words[2], words[3]};
}

}  // namespace engine
