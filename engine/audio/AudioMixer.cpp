#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioState.h"
#include "engine/audio/WavFileSink.h"
#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {
namespace {

// Frames mixed at once: a long jump of the simulated clock is mixed in pieces.
constexpr int64_t kChunkFrames = 4096;
constexpr double kFixedOne = 4294967296.0;  // positions in clip frames, 32.32 fixed point

struct Ear {
    glm::vec3 position{0.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
};

Ear ListenerEar(const AudioState& state) {
    Ear ear;
    if (!state.listeners.empty()) {
        const Transform* node = state.listeners.front()->transform();
        ear.position = node->position();
        ear.right = node->right();
    }
    return ear;
}

// Left and right gains of a source for the listener, with the master volume.
void Gains(const AudioSource& source, const Ear& ear, float master, float& left, float& right) {
    float gain = source.volume() * master;
    float pan = 0.0f;
    const float blend = source.spatialBlend();
    if (blend > 0.0f) {
        const glm::vec3 offset = source.transform()->position() - ear.position;
        const float distance = glm::length(offset);
        const float fade =
            AudioSource::Attenuation(distance, source.minDistance(), source.maxDistance());
        gain *= (1.0f - blend) + blend * fade;
        if (distance > 1e-6f) {
            pan = blend * std::clamp(glm::dot(offset / distance, ear.right), -1.0f, 1.0f);
        }
    }
    // Balance, not constant power: a centred sound keeps its full level on both sides.
    left = gain * std::min(1.0f, 1.0f - pan);
    right = gain * std::min(1.0f, 1.0f + pan);
}

void MixSource(const AudioSource& source, const Ear& ear, float master, int64_t firstFrame,
               std::span<float> out) {
    const AudioClip& clip = *source.clip();
    const int64_t count = static_cast<int64_t>(out.size() / 2);
    const int64_t startFrame = AudioMixer::FrameAt(source.startTime());
    const int64_t from = std::max(firstFrame, startFrame);
    if (from >= firstFrame + count) {
        return;
    }
    float left, right;
    Gains(source, ear, master, left, right);
    if (left <= 0.0f && right <= 0.0f) {
        return;
    }
    const uint64_t frames = clip.frames();
    const uint64_t end = frames << 32;
    const auto step =
        static_cast<uint64_t>(std::llround(clip.frequency() * kFixedOne / AudioMixer::kOutputRate));
    const bool loop = source.loop();
    const uint64_t offset = static_cast<uint64_t>(from - startFrame);
    // Far into a long loop the product would overflow: step in whole clip lengths first.
    uint64_t pos = loop ? static_cast<uint64_t>(std::fmod(static_cast<double>(offset) * step,
                                                          static_cast<double>(end)))
                        : offset * step;
    if (!loop && (offset > (end / std::max<uint64_t>(step, 1)) + 1 || pos >= end)) {
        return;
    }
    const int16_t* samples = clip.samples().data();
    const bool stereo = clip.channels() == 2;
    constexpr float kScale = 1.0f / 32768.0f;
    const float leftScale = left * kScale;
    const float rightScale = right * kScale;
    float* o = out.data() + (from - firstFrame) * 2;
    float* const oEnd = out.data() + count * 2;
    for (; o < oEnd; o += 2) {
        if (pos >= end) {
            if (!loop) {
                break;
            }
            pos %= end;
        }
        const uint64_t index = pos >> 32;
        const float frac = static_cast<float>(pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        const uint64_t next = index + 1 < frames ? index + 1 : (loop ? 0 : index);
        if (stereo) {
            const float l0 = samples[index * 2], l1 = samples[next * 2];
            const float r0 = samples[index * 2 + 1], r1 = samples[next * 2 + 1];
            o[0] += (l0 + (l1 - l0) * frac) * leftScale;
            o[1] += (r0 + (r1 - r0) * frac) * rightScale;
        } else {
            const float s0 = samples[index], s1 = samples[next];
            const float s = s0 + (s1 - s0) * frac;
            o[0] += s * leftScale;
            o[1] += s * rightScale;
        }
        pos += step;
    }
}

// One-shot sources whose clip has ended before until leave the list.
void DropEnded(AudioState& state, double until) {
    std::erase_if(state.sources, [until](AudioSource* source) {
        if (source->loop() || source->startTime() + source->clip()->length() > until) {
            return false;
        }
        source->MarkEnded();
        return true;
    });
}

}  // namespace

int64_t AudioMixer::FrameAt(double seconds) {
    return static_cast<int64_t>(std::llround(seconds * kOutputRate));
}

void AudioMixer::SetSink(std::unique_ptr<AudioSink> sink) {
    AudioState& state = AudioState::Current();
    if (state.sink != nullptr) {
        std::string error;
        if (!state.sink->Close(&error)) {
            Log::Error("audio output: {}", error);
        }
    }
    state.sink = std::move(sink);
    state.mixedUntil = FrameAt(AudioState::Now());
}

bool AudioMixer::hasSink() {
    return AudioState::Current().sink != nullptr;
}

bool AudioMixer::StartRecording(const std::string& path, std::string* error) {
    auto sink = WavFileSink::Open(path, error);
    if (sink == nullptr) {
        return false;
    }
    SetSink(std::move(sink));
    return true;
}

bool AudioMixer::FinishRecording(std::string* error) {
    AudioState& state = AudioState::Current();
    if (state.sink == nullptr) {
        return true;
    }
    Advance(AudioState::Now());
    std::unique_ptr<AudioSink> sink = std::move(state.sink);
    return sink->Close(error);
}

void AudioMixer::MixInto(int64_t firstFrame, std::span<float> out) {
    const AudioState& state = AudioState::Current();
    const Ear ear = ListenerEar(state);
    for (const AudioSource* source : state.sources) {
        MixSource(*source, ear, state.masterVolume, firstFrame, out);
    }
}

void AudioMixer::Advance(double until) {
    AudioState& state = AudioState::Current();
    const int64_t target = FrameAt(until);
    if (state.sink != nullptr) {
        while (state.mixedUntil < target && state.sink != nullptr) {
            const int64_t count = std::min(kChunkFrames, target - state.mixedUntil);
            state.buffer.assign(static_cast<size_t>(count) * 2, 0.0f);
            MixInto(state.mixedUntil, state.buffer);
            state.pcm.resize(state.buffer.size());
            for (size_t i = 0; i < state.buffer.size(); ++i) {
                const float v = std::clamp(state.buffer[i], -1.0f, 1.0f) * 32767.0f;
                state.pcm[i] = static_cast<int16_t>(std::lrint(v));
            }
            if (!state.sink->Write(state.pcm)) {
                std::string error;
                state.sink->Close(&error);
                Log::Error("audio output stopped: {}", error);
                state.sink.reset();
            }
            state.mixedUntil += count;
        }
    }
    state.mixedUntil = std::max(state.mixedUntil, target);
    DropEnded(state, until);
}

}  // namespace engine
