#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

/// A sine tone as 16-bit samples, channels interleaved (the same on each).
std::vector<int16_t> Tone(double hz, double seconds, int rate, int channels, double amplitude);
/// A constant level, for checks of gain by sample value.
std::vector<int16_t> Level(int16_t value, double seconds, int rate, int channels);

/// A WAV file of 16-bit PCM.
std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, int channels, int rate);
/// An Ogg Vorbis stream of the samples (quality -0.1 to 1), encoded with libvorbisenc.
std::vector<uint8_t> MakeOgg(const std::vector<int16_t>& samples, int channels, int rate,
                             float quality = 0.3f);

}  // namespace testsupport
