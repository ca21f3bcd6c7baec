/*
 * Decodes a WAV file held in memory to interleaved 16-bit samples. DecodeWav walks the RIFF chunks
 * to find the format and the data, checks the format fields against each other and against the
 * clip limits, and only then converts sample by sample through SampleAt. The order matters, as the
 * conversion itself checks no bounds. CheckPcmShape at the end holds the limits on channels and
 * sample rate that the Ogg decoder applies too.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDecoders.h"

namespace engine::audio {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::optional<DecodedPcm> WavFail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = "WAV: " + std::move(why);
    }
    return std::nullopt;
}

// Reduces one little-endian sample to 16 bits. The caller guarantees that bits / 8 bytes are
// readable at p and that a float sample has 32 bits.
int16_t SampleAt(const uint8_t* p, uint16_t format, uint16_t bits) {
    if (format == kFormatFloat) {
        float f;
        std::memcpy(&f, p, sizeof f);
        // NaN would pass through the clamp, and lround has no defined result for it, so it becomes
        // silence.
        if (!std::isfinite(f)) {
            return 0;
        }
        // Scaling by 32767 keeps +1 in range: 0.5 gives 16384 and -1 gives -32767.
        return static_cast<int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
    }
    switch (bits) {
        case 8:
            // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768 and 255 becomes
            // 32512.
            return static_cast<int16_t>((p[0] - 128) << 8);
        case 16:
            return static_cast<int16_t>(U16(p));
        case 24:
            // Skips the lowest byte and keeps the upper 16 bits, sign included; the 32-bit case
            // skips two.
            return static_cast<int16_t>(U16(p + 1));
        default:  // 32
            return static_cast<int16_t>(U16(p + 2));
    }
}

}  // namespace

bool LooksLikeWav(std::span<const uint8_t> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

std::optional<DecodedPcm> DecodeWav(std::span<const uint8_t> bytes, std::string* error) {
    if (!LooksLikeWav(bytes)) {
        return WavFail(error, "no RIFF/WAVE header");
    }
    const uint8_t* fmt = nullptr;
    uint32_t fmtSize = 0;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t size = U32(chunk + 4);
        // The loop condition makes at + 8 at most the file size, so this subtraction cannot wrap.
        // Every chunk is checked, including those that are otherwise ignored.
        if (size > bytes.size() - at - 8) {
            return WavFail(error, fmt::format("a chunk of {} bytes at byte {} runs past the end of "
                                              "the file",
                                              size, at));
        }
        // The first format chunk and the first data chunk count, in either order; later ones are
        // passed over.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && fmt == nullptr) {
            fmt = chunk + 8;
            fmtSize = size;
        } else if (std::memcmp(chunk, "data", 4) == 0 && data == nullptr) {
            data = chunk + 8;
            dataSize = size;
        }
        // Chunks are padded to an even size; a missing pad byte at the very end is forgiven.
        at += 8 + static_cast<size_t>(size) + (size & 1u);
    }
    // 16 bytes cover the fields read below, the last being the 2 bytes at offset 14.
    if (fmt == nullptr || fmtSize < 16) {
        return WavFail(error, "no format chunk");
    }
    if (data == nullptr) {
        return WavFail(error, "no data chunk");
    }
    uint16_t format = U16(fmt);
    const uint16_t channels = U16(fmt + 2);
    const uint32_t frequency = U32(fmt + 4);
    const uint16_t blockAlign = U16(fmt + 12);
    const uint16_t bits = U16(fmt + 14);
    if (format == kFormatExtensible) {
        if (fmtSize < 26) {
            return WavFail(error, "extensible format chunk too short");
        }
        // In the extensible layout the sub-format GUID starts at byte 24, and its first two bytes
        // carry the actual format code.
        format = U16(fmt + 24);
    }
    if (format != kFormatPcm && format != kFormatFloat) {
        return WavFail(error, fmt::format("sample format {} is neither PCM nor float", format));
    }
    if (const std::string why = CheckPcmShape(channels, frequency); !why.empty()) {
        return WavFail(error, why);
    }
    const bool bitsOk =
        format == kFormatFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!bitsOk) {
        return WavFail(error, fmt::format("{} bits a sample are not supported", bits));
    }
    // Requires tightly packed samples, such as 4 bytes for stereo 16-bit, because the conversion
    // steps by bits / 8. It also ensures that the divisor below is not zero.
    if (blockAlign != channels * (bits / 8)) {
        return WavFail(error, fmt::format("block size {} does not fit {} channels of {} bits",
                                          blockAlign, channels, bits));
    }
    // Rounds down, so an incomplete last frame is dropped: 1002 bytes in blocks of 4 make 250
    // frames.
    const size_t frames = dataSize / blockAlign;
    if (frames * channels > engine::AudioClip::kMaxSamples) {
        return WavFail(error,
                       fmt::format("{} sample frames are more than a clip may hold", frames));
    }
    DecodedPcm pcm;
    pcm.channels = channels;
    pcm.frequency = static_cast<int>(frequency);
    pcm.samples.resize(frames * channels);
    const size_t step = bits / 8;
    for (size_t i = 0; i < pcm.samples.size(); ++i) {
        pcm.samples[i] = SampleAt(data + i * step, format, bits);
    }
    return pcm;
}

// Returns the reason for refusing the shape, or an empty string when it is accepted.
std::string CheckPcmShape(int channels, long frequency) {
    if (channels < 1 || channels > 2) {
        return fmt::format("{} channels (only mono and stereo are played)", channels);
    }
    if (frequency < 1000 || frequency > 192000) {
        return fmt::format("sample rate {} Hz is outside 1000 to 192000", frequency);
    }
    return {};
}

}  // namespace engine::audio
