#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class AudioListener;
class AudioSink;
class AudioSource;

/// The sound of one client, in its state store: the sources asked to play, the
/// listeners, the master volume and the mixer's output. Main thread.
struct AudioState {
    AudioState();
    ~AudioState();

    static AudioState& Current();
    /// Game-clock seconds of the current frame (unscaled time).
    static double Now();

    float masterVolume = 1.0f;
    std::vector<AudioSource*> sources;
    std::vector<AudioListener*> listeners;
    std::unique_ptr<AudioSink> sink;
    /// Output frames rendered so far (the index of the next one).
    int64_t mixedUntil = 0;
    std::vector<float> buffer;
    std::vector<int16_t> pcm;
};

}  // namespace engine
