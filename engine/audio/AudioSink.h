#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace engine {

/// Where mixed sound goes: 16-bit stereo frames at AudioMixer::kOutputRate (44100).
class AudioSink {
public:
    virtual ~AudioSink() = default;
    /// false when the frames could not be kept (the mixer then stops writing).
    virtual bool Write(std::span<const int16_t> interleaved) = 0;
    /// Finishes the output; false with the reason in *error.
    virtual bool Close(std::string* /*error*/) { return true; }
};

}  // namespace engine
