// The clip decoder on arbitrary bytes (WAV, Ogg Vorbis, packed clip assets): no crash, no
// read outside the input, and a clip that decodes has the shape it claims.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    std::string error;
    const auto clip = engine::AudioClip::Decode(bytes, "fuzz", &error);
    if (clip == nullptr) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    if ((clip->channels() != 1 && clip->channels() != 2) || clip->frequency() < 1000 ||
        clip->frequency() > 192000 || clip->samples().size() % clip->channels() != 0 ||
        clip->samples().size() > engine::AudioClip::kMaxSamples) {
        std::abort();
    }
    // What decodes packs, and the packed form decodes to the same clip.
    if (const auto packed = engine::AudioClip::PackClip(bytes)) {
        const auto again = engine::AudioClip::Decode(*packed, "again");
        if (again == nullptr || again->samples() != clip->samples()) {
            std::abort();
        }
    }
    return 0;
}
