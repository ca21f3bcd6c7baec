/*
 * Turns bytes into padded Base64 text and back. Encoding packs three bytes into a 24-bit word and
 * cuts it into four 6-bit table indices; decoding drops white space first, then rebuilds the same
 * words through the reverse lookup. Nothing is kept between calls.
 */
#include "startup/release/Base64.h"

#include <fmt/format.h>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The offsets 26 and 52 are where the lower-case letters and the digits start in kAlphabet. '='
// gives -1 too, so padding before the end of the text is refused as an invalid character.
int SymbolValue(char c) {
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

}  // namespace

std::string Base64::Encode(std::span<const uint8_t> data) {
    const size_t n = data.size();
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    // One byte left fills two symbols, the second ending in four zero bits: 'M' (0x4D) gives the
    // indices 19 and 16, so "TQ==".
    if (n - i == 1) {
        const uint32_t v = uint32_t{data[i]} << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.append("==");
    } else if (n - i == 2) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

// Unused low bits of the last symbol are not checked, as lenient decoders do.
std::optional<std::vector<uint8_t>> Base64::Decode(std::string_view text, std::string* reason) {
    std::string symbols;
    symbols.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            symbols.push_back(c);
        }
    }
    // Empty text passes this test and decodes to an empty vector, not to a failure.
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
        const int value = SymbolValue(symbols[i]);
        // The position in the reason counts symbols after white space was removed, not characters
        // of text.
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
    // Two symbols hold 12 bits and three hold 18, so the surplus low 4 or 2 bits are shifted out.
    // "TQ==" leaves acc = 19 * 64 + 16 = 1232, and 1232 >> 4 = 77, which is 'M' again.
    if (padding == 2) {
        out.push_back(static_cast<uint8_t>(acc >> 4));
    } else if (padding == 1) {
        out.push_back(static_cast<uint8_t>(acc >> 10));
        out.push_back(static_cast<uint8_t>(acc >> 2));
    }
    return out;
}
