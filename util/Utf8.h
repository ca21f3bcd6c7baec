#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Where a
/// text must be valid, each maximal ill-formed subpart becomes one U+FFFD.
class Utf8 {
public:
    Utf8() = delete;

    static constexpr char32_t kReplacement = 0xFFFD;

    struct Step {
        /// Bytes consumed: the sequence, or the maximal ill-formed subpart (at least 1).
        size_t length;
        bool valid;
        /// The code point of a valid sequence, else 0.
        char32_t codePoint;
    };

    /// The sequence that starts at bytes[0]; n is at least 1.
    static Step Next(const uint8_t* bytes, size_t n);

    /// The text with every maximal ill-formed subpart replaced; the text itself when valid.
    static std::string ToValid(std::string_view text);

    /// Appends the encoding of a code point up to U+10FFFF to a byte or char container.
    template <typename Bytes>
    static void Append(Bytes& out, char32_t cp) {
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
};
