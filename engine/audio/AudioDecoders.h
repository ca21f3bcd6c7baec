#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine::audio {

/// What a decoder hands back: interleaved 16-bit samples.
struct DecodedPcm {
    int channels = 0;
    int frequency = 0;
    std::vector<int16_t> samples;
};

bool LooksLikeWav(std::span<const uint8_t> bytes);
bool LooksLikeOgg(std::span<const uint8_t> bytes);

/// std::nullopt with the reason in *error.
std::optional<DecodedPcm> DecodeWav(std::span<const uint8_t> bytes, std::string* error);
std::optional<DecodedPcm> DecodeOgg(std::span<const uint8_t> bytes, std::string* error);

/// "" when channels and frequency are within what the host plays, else why not.
std::string CheckPcmShape(int channels, long frequency);

}  // namespace engine::audio
