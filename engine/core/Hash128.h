#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

/// The 128-bit content hash of a bundle: four 32-bit words. The key of bundle versions.
/// The text form is 32 lower-case hex digits, each word as 8 digits (most significant
/// first), words in order u32_0 to u32_3. All zero means no hash.
struct Hash128 {
    uint32_t u32_0 = 0;
    uint32_t u32_1 = 0;
    uint32_t u32_2 = 0;
    uint32_t u32_3 = 0;

    constexpr Hash128() = default;
    constexpr Hash128(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3)
        : u32_0(word0), u32_1(word1), u32_2(word2), u32_3(word3) {}

    constexpr bool isValid() const { return (u32_0 | u32_1 | u32_2 | u32_3) != 0; }

    /// Words compared in order, so the ordering matches the order of the text forms.
    friend constexpr auto operator<=>(const Hash128&, const Hash128&) = default;

    std::string ToString() const;
    /// Exactly 32 hex digits in either letter case; anything else (including surrounding
    /// white space) gives the all-zero hash.
    static Hash128 Parse(std::string_view text);
};

}  // namespace engine

template <>
struct std::hash<engine::Hash128> {
    size_t operator()(const engine::Hash128& h) const noexcept {
        const uint64_t high = (static_cast<uint64_t>(h.u32_0) << 32) | h.u32_1;
        const uint64_t low = (static_cast<uint64_t>(h.u32_2) << 32) | h.u32_3;
        // The words are already well mixed content hashes; one multiply-xor folds them.
        uint64_t x = high * 0x9E3779B97F4A7C15ull ^ low;
        x ^= x >> 32;
        return static_cast<size_t>(x * 0xD6E8FEB86659FD93ull);
    }
};
