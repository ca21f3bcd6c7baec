#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

/// The engine's name hash: the CRC-32 (zlib's polynomial) of the text's bytes, read as a
/// signed 32-bit number. Animator states ("Base Layer.Idle") and parameters ("index") are
/// addressed by it, in code, in controller assets and in scripts alike. constexpr, so
/// tables of named hashes are constants.
constexpr int32_t StringToHash(std::string_view text) {
    uint32_t crc = 0xffffffffu;
    for (const char ch : text) {
        crc ^= static_cast<uint8_t>(ch);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return static_cast<int32_t>(~crc);
}

}  // namespace engine
