#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/audio/AudioSink.h"

namespace engine {

/// Renders what the client's sources play to 16-bit stereo, on the game clock: the
/// runtime calls Advance at the start of every frame, which mixes the time since the last
/// frame with the sources as the last frame left them. Nothing is mixed while no sink is
/// set, and no sound device is ever opened. Main thread.
class AudioMixer {
public:
    static constexpr int kOutputRate = 44100;
    static constexpr int kOutputChannels = 2;

    /// The output frame at which game-clock second t begins.
    static int64_t FrameAt(double seconds);

    /// Mixes from now on into sink (none: stops mixing; an earlier sink is closed).
    static void SetSink(std::unique_ptr<AudioSink> sink);
    static bool hasSink();
    /// Mixes everything from now on into a 16-bit stereo WAV file, written under a
    /// temporary name and renamed into place by FinishRecording.
    static bool StartRecording(const std::string& path, std::string* error = nullptr);
    /// Mixes up to the current frame's time and closes the sink.
    static bool FinishRecording(std::string* error = nullptr);

    /// Mixes up to game-clock second until (the runtime's frame start).
    static void Advance(double until);

    /// Adds the sound of output frames [firstFrame, firstFrame + out.size() / 2) to out
    /// (interleaved left, right; full scale is ±1).
    static void MixInto(int64_t firstFrame, std::span<float> out);
};

}  // namespace engine
