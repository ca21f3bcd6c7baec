#pragma once

#include <cstdint>
#include <string_view>

// Locale-free text primitives shared by the util helpers.
namespace utility_private {

/// "true" or "false" in any letter case, with surrounding white space.
bool TryParseBoolWord(std::string_view text, bool& value);
bool TryParseInt64(std::string_view text, int64_t& value);
bool TryParseInt32(std::string_view text, int32_t& value);
/// Finite single-precision numbers only; underflow gives zero, overflow fails.
bool TryParseFloat(std::string_view text, float& value);

}  // namespace utility_private
