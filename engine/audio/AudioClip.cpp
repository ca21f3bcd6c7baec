/*
 * Turns encoded sound bytes into a clip of decoded samples, and wraps encoded files in a small
 * header for storage. Decoding looks for the packed magic first: without it the bytes are taken as
 * a bare file, with it the file behind the header is decoded and compared with what the header
 * claims. Packing runs the same file decoder, so both directions accept the same files and take
 * the header values from the same source.
 */
#include "engine/audio/AudioClip.h"

#include <cstring>

#include <fmt/format.h>

#include "engine/audio/AudioDecoders.h"
#include "engine/core/Fail.h"

namespace engine {
namespace {

constexpr uint8_t kPackedMagic[4] = {'V', 'C', 'L', 'P'};
constexpr uint8_t kPackedVersion = 1;
// Magic at 0 to 3, version at 4, format at 5, channels at 6 and 7, frequency at 8 to 11, frame
// count at 12 to 19.
constexpr size_t kPackedHeaderSize = 20;

// Reads byte by byte, so neither alignment nor the host's byte order matters. Bytes 44 AC 00 00
// (hex) give 44100.
uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Lowest byte first; whatever does not fit in the given number of bytes is dropped. Two channels
// in two bytes become 02 00.
void WriteLe(uint8_t* p, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The encoded file alone, as a clip.
std::shared_ptr<AudioClip> DecodeFile(std::span<const uint8_t> bytes, std::string name,
                                      std::string* error) {
    std::optional<audio::DecodedPcm> pcm;
    AudioFormat format;
    // The first test that matches settles the decoder. If that one then fails, the other is not
    // tried, and the error is the chosen decoder's.
    if (audio::LooksLikeWav(bytes)) {
        format = AudioFormat::Wav;
        pcm = audio::DecodeWav(bytes, error);
    } else if (audio::LooksLikeOgg(bytes)) {
        format = AudioFormat::OggVorbis;
        pcm = audio::DecodeOgg(bytes, error);
    } else {
        return Fail(error, "neither a WAV file nor an Ogg Vorbis stream");
    }
    if (!pcm) {
        return nullptr;
    }
    return std::make_shared<AudioClip>(std::move(name), format, pcm->channels, pcm->frequency,
                                       std::move(pcm->samples));
}

}  // namespace

AudioClip::AudioClip(std::string name, AudioFormat format, int channels, int frequency,
                     std::vector<int16_t> samples)
    : Asset(std::move(name), AssetType::AudioClip),
      m_format(format),
      m_channels(channels),
      m_frequency(frequency),
      m_samples(std::move(samples)) {}

std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const uint8_t> bytes, std::string name,
                                             std::string* error) {
    // The length test comes first so that the comparison stays inside the span.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), kPackedMagic, 4) != 0) {
        return DecodeFile(bytes, std::move(name), error);
    }
    // The fixed offsets read below reach up to byte 19.
    if (bytes.size() < kPackedHeaderSize) {
        return Fail(error, "clip asset: header cut short");
    }
    if (bytes[4] != kPackedVersion) {
        return Fail(error,
                    fmt::format("clip asset: version {} is not {}", bytes[4], kPackedVersion));
    }
    const uint8_t format = bytes[5];
    const uint32_t channels = static_cast<uint32_t>(bytes[6]) | (bytes[7] << 8);
    const uint32_t frequency = ReadLe32(bytes.data() + 8);
    // The low half is at 12 and the high half at 16; the high one is widened before the shift,
    // which would not fit 32 bits.
    const uint64_t frames =
        ReadLe32(bytes.data() + 12) | (static_cast<uint64_t>(ReadLe32(bytes.data() + 16)) << 32);
    // Only a bare file is accepted here, so a packed clip inside another is refused. The header's
    // numbers size nothing; they are only compared afterwards.
    auto clip = DecodeFile(bytes.subspan(kPackedHeaderSize), std::move(name), error);
    if (clip == nullptr) {
        return nullptr;
    }
    // The header is what tools read without decoding; a clip that disagrees is damaged.
    if (format != static_cast<uint8_t>(clip->format()) ||
        channels != static_cast<uint32_t>(clip->channels()) ||
        frequency != static_cast<uint32_t>(clip->frequency()) || frames != clip->frames()) {
        return Fail(error, fmt::format("clip asset: header says format {}, {} channels, {} Hz, {} "
                                       "frames; the clip has {}, {}, {}, {}",
                                       format, channels, frequency, frames,
                                       static_cast<int>(clip->format()), clip->channels(),
                                       clip->frequency(), clip->frames()));
    }
    return clip;
}

std::optional<std::vector<uint8_t>> AudioClip::PackClip(std::span<const uint8_t> encoded,
                                                        std::string* error) {
    // Caught by itself so that the caller learns the input was packed before, rather than getting
    // a decoder's complaint.
    if (encoded.size() >= 4 && std::memcmp(encoded.data(), kPackedMagic, 4) == 0) {
        if (error != nullptr) {
            *error = "already a packed clip asset";
        }
        return std::nullopt;
    }
    // This clip only supplies the header values and is then dropped, so it needs no name.
    const auto clip = DecodeFile(encoded, "", error);
    if (clip == nullptr) {
        return std::nullopt;
    }
    std::vector<uint8_t> out(kPackedHeaderSize + encoded.size());
    std::memcpy(out.data(), kPackedMagic, 4);
    out[4] = kPackedVersion;
    out[5] = static_cast<uint8_t>(clip->format());
    WriteLe(out.data() + 6, static_cast<uint64_t>(clip->channels()), 2);
    WriteLe(out.data() + 8, static_cast<uint64_t>(clip->frequency()), 4);
    WriteLe(out.data() + 12, clip->frames(), 8);
    // The encoded file is stored byte for byte, not encoded again from the samples.
    std::memcpy(out.data() + kPackedHeaderSize, encoded.data(), encoded.size());
    return out;
}

}  // namespace engine
