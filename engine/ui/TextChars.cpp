/*
 * Reads UTF-8 one code point at a time, and counts with the same decoder so that counting and
 * decoding agree on malformed input.
 */
#include "engine/ui/TextChars.h"

#include <cstdint>

namespace engine {

char32_t DecodeTextChar(std::string_view s, size_t i, size_t& length) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    // The bounds test comes first, so a sequence cut off by the end of s is malformed and not read
    // past.
    auto cont = [&](size_t k) {
        return i + k < s.size() && (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](size_t k) {
        return static_cast<char32_t>(static_cast<uint8_t>(s[i + k]) & 0x3F);
    };
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0 && cont(1)) {
        length = 2;
        // Bytes C3 A9 give 3 << 6 | 0x29 = 0xE9.
        return (static_cast<char32_t>(b0 & 0x1F) << 6) | bits(1);
    }
    if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        length = 3;
        return (static_cast<char32_t>(b0 & 0x0F) << 12) | (bits(1) << 6) | bits(2);
    }
    if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        length = 4;
        return (static_cast<char32_t>(b0 & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) |
               bits(3);
    }
    // Advancing one byte lets decoding resume at the next valid start.
    length = 1;
    return 0xFFFD;
}

size_t CountTextChars(std::string_view s) {
    size_t count = 0;
    size_t length = 1;
    for (size_t i = 0; i < s.size(); i += length) {
        DecodeTextChar(s, i, length);
        ++count;
    }
    return count;
}

}  // namespace engine
