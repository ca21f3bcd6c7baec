#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// Base64 with the standard alphabet and padding. Any thread.
class Base64 {
public:
    Base64() = delete;

    static std::string Encode(std::span<const uint8_t> data);
    /// The length without white space must be a multiple of 4; spaces, tabs and line breaks
    /// are skipped. On failure: none, with reason set.
    static std::optional<std::vector<uint8_t>> Decode(std::string_view text, std::string* reason);
};
