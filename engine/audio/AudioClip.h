#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/archive/Asset.h"

namespace engine {

/// What an encoded clip was stored as.
enum class AudioFormat : uint8_t { Wav = 1, OggVorbis = 2 };

/// A decoded sound: 16-bit samples, one or two channels interleaved, at the rate it was
/// recorded at. Clips are decoded whole when loaded, so playing one never decodes.
class AudioClip : public Asset {
public:
    /// Longest clip accepted, in samples of all channels together (about 25 minutes of
    /// 44.1 kHz stereo): a damaged or hostile file cannot make the decoder hold more.
    static constexpr size_t kMaxSamples = size_t{1} << 27;

    AudioClip(std::string name, AudioFormat format, int channels, int frequency,
              std::vector<int16_t> samples);

    /// Decodes a WAV file (PCM of 8, 16, 24 or 32 bits, or 32-bit float), an Ogg Vorbis
    /// stream, or either inside the packed clip asset the packer stores (PackClip). Mono
    /// or stereo, 1 kHz to 192 kHz. nullptr, with the reason in *error, for anything
    /// damaged, truncated or outside those limits.
    static std::shared_ptr<AudioClip> Decode(std::span<const uint8_t> bytes, std::string name,
                                             std::string* error = nullptr);

    /// The stored form of a clip asset: a 20-byte header ("VCLP", version 1, the format,
    /// channels, frequency and frame count, little-endian) and then the encoded file. The
    /// file is decoded to check it and to fill the header; std::nullopt with the reason
    /// when it does not decode.
    static std::optional<std::vector<uint8_t>> PackClip(std::span<const uint8_t> encoded,
                                                        std::string* error = nullptr);

    AudioFormat format() const { return m_format; }
    int channels() const { return m_channels; }
    /// Sample frames per second.
    int frequency() const { return m_frequency; }
    /// Sample frames (one sample per channel each).
    size_t frames() const { return m_channels > 0 ? m_samples.size() / m_channels : 0; }
    /// Seconds.
    float length() const {
        return m_frequency > 0 ? static_cast<float>(static_cast<double>(frames()) / m_frequency)
                               : 0.0f;
    }
    const std::vector<int16_t>& samples() const { return m_samples; }

private:
    AudioFormat m_format;
    int m_channels;
    int m_frequency;
    std::vector<int16_t> m_samples;
};

}  // namespace engine
