#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

/// The code point at s[i] and its length in bytes; malformed bytes decode as U+FFFD, one
/// byte each. i < s.size().
char32_t DecodeTextChar(std::string_view s, size_t i, size_t& length);

/// Code points in s as DecodeTextChar reads them: the characters a text's mesh counts.
size_t CountTextChars(std::string_view s);

}  // namespace engine
