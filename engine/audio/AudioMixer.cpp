#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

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

// Four lanes of floats or 32-bit integers, for the compiler's own vector code on any target.
using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));

Floats LoadFloats(const float* at) {
    Floats v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void StoreFloats(float* at, Floats v) {
    std::memcpy(at, &v, sizeof v);
}

// Fractions of a clip frame (the low 32 bits of four positions) as floats, rounded as a
// single conversion of each would round them: both halves convert exactly and their sum
// rounds once.
Floats Fractions(const uint32_t (&low)[4]) {
    const Ints high = {static_cast<int32_t>(low[0] >> 16), static_cast<int32_t>(low[1] >> 16),
                       static_cast<int32_t>(low[2] >> 16), static_cast<int32_t>(low[3] >> 16)};
    const Ints rest = {
        static_cast<int32_t>(low[0] & 0xFFFFu), static_cast<int32_t>(low[1] & 0xFFFFu),
        static_cast<int32_t>(low[2] & 0xFFFFu), static_cast<int32_t>(low[3] & 0xFFFFu)};
    const Floats whole =
        __builtin_convertvector(high, Floats) * 65536.0f + __builtin_convertvector(rest, Floats);
    return whole * (1.0f / 4294967296.0f);
}

// Adds count output frames read from fixed-point position pos on, each interpolated
// between its clip frame and the next; the caller keeps every next frame inside the clip,
// so the loop has no end or wrap test to make. Four frames at a time: their samples are
// gathered, then mixed four lanes wide with the same operations as one by one.
template <bool Stereo>
void AddRun(const int16_t* samples, uint64_t pos, uint64_t step, int64_t count, float leftScale,
            float rightScale, float* o) {
    constexpr int kChannels = Stereo ? 2 : 1;
    const Floats scales = {leftScale, rightScale, leftScale, rightScale};
    int64_t i = 0;
    for (; i + 4 <= count; i += 4, o += 8) {
        const int16_t* at[4];
        uint32_t low[4];
        for (int k = 0; k < 4; ++k, pos += step) {
            at[k] = samples + (pos >> 32) * kChannels;
            low[k] = static_cast<uint32_t>(pos);
        }
        const Floats frac = Fractions(low);
        if constexpr (Stereo) {
            // Lanes: left and right of two frames at a time.
            for (int half = 0; half < 2; ++half) {
                const int16_t* p = at[half * 2];
                const int16_t* q = at[half * 2 + 1];
                const Floats a = __builtin_convertvector(Ints{p[0], p[1], q[0], q[1]}, Floats);
                const Floats b = __builtin_convertvector(Ints{p[2], p[3], q[2], q[3]}, Floats);
                const Floats f = half == 0 ? __builtin_shufflevector(frac, frac, 0, 0, 1, 1)
                                           : __builtin_shufflevector(frac, frac, 2, 2, 3, 3);
                StoreFloats(o + half * 4, LoadFloats(o + half * 4) + (a + (b - a) * f) * scales);
            }
        } else {
            // A frame and the next in one load each: the first in the low half of the word.
            Ints pairs;
            for (int k = 0; k < 4; ++k) {
                uint32_t word;
                std::memcpy(&word, at[k], sizeof word);
                pairs[k] = static_cast<int32_t>(word);
            }
            Ints first = (pairs << 16) >> 16, second = pairs >> 16;
            if constexpr (std::endian::native == std::endian::big) {
                std::swap(first, second);
            }
            const Floats a = __builtin_convertvector(first, Floats);
            const Floats b = __builtin_convertvector(second, Floats);
            const Floats v = a + (b - a) * frac;
            StoreFloats(o, LoadFloats(o) + __builtin_shufflevector(v, v, 0, 0, 1, 1) * scales);
            StoreFloats(o + 4,
                        LoadFloats(o + 4) + __builtin_shufflevector(v, v, 2, 2, 3, 3) * scales);
        }
    }
    constexpr float kFraction = 1.0f / 4294967296.0f;
    for (; i < count; ++i, o += 2, pos += step) {
        const int16_t* at = samples + (pos >> 32) * kChannels;
        const float frac = static_cast<float>(static_cast<uint32_t>(pos)) * kFraction;
        if constexpr (Stereo) {
            o[0] += (at[0] + (at[2] - at[0]) * frac) * leftScale;
            o[1] += (at[1] + (at[3] - at[1]) * frac) * rightScale;
        } else {
            const float v = at[0] + (at[1] - at[0]) * frac;
            o[0] += v * leftScale;
            o[1] += v * rightScale;
        }
    }
}

void MixSource(const AudioSource& source, const Ear& ear, float master, int64_t firstFrame,
               std::span<float> out) {
    const AudioClip& clip = *source.clip();
    const int64_t count = static_cast<int64_t>(out.size() / 2);
    const int64_t startFrame = AudioMixer::FrameAt(source.startTime());
    const int64_t from = std::max(firstFrame, startFrame);
    if (from >= firstFrame + count || clip.frames() == 0) {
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
        std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(clip.frequency() * kFixedOne /
                                                                 AudioMixer::kOutputRate)));
    const bool loop = source.loop();
    const uint64_t offset = static_cast<uint64_t>(from - startFrame);
    // Far into a long loop the product would overflow: step in whole clip lengths first.
    uint64_t pos = loop ? static_cast<uint64_t>(std::fmod(static_cast<double>(offset) * step,
                                                          static_cast<double>(end)))
                        : offset * step;
    if (!loop && (offset > (end / step) + 1 || pos >= end)) {
        return;
    }
    const int16_t* samples = clip.samples().data();
    const bool stereo = clip.channels() == 2;
    constexpr float kScale = 1.0f / 32768.0f;
    const float leftScale = left * kScale;
    const float rightScale = right * kScale;
    // Below this position a frame's next frame is the one after it in the clip.
    const uint64_t inner = (frames - 1) << 32;
    float* o = out.data() + (from - firstFrame) * 2;
    float* const oEnd = out.data() + count * 2;
    while (o < oEnd) {
        if (pos >= end) {
            if (!loop) {
                break;
            }
            pos %= end;
        }
        if (pos < inner) {
            const int64_t run = std::min<int64_t>(
                (oEnd - o) / 2, static_cast<int64_t>((inner - pos + step - 1) / step));
            if (stereo) {
                AddRun<true>(samples, pos, step, run, leftScale, rightScale, o);
            } else {
                AddRun<false>(samples, pos, step, run, leftScale, rightScale, o);
            }
            o += run * 2;
            pos += static_cast<uint64_t>(run) * step;
            continue;
        }
        // The last frame: it leads into the first again when looping, else into itself.
        const uint64_t index = pos >> 32;
        const float frac = static_cast<float>(pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        const uint64_t next = loop ? 0 : index;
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
        o += 2;
        pos += step;
    }
}

// Full scale ±1 to 16 bits, rounded to nearest (ties to even, as lrint): adding and taking
// away 1.5 × 2^23 leaves a float whose magnitude is below 2^22 on a whole number. Written so
// that the compiler converts many samples at once.
void ToPcm(std::span<const float> mixed, std::span<int16_t> pcm) {
    constexpr float kRound = 12582912.0f;
    for (size_t i = 0; i < mixed.size(); ++i) {
        const float v = std::clamp(mixed[i], -1.0f, 1.0f) * 32767.0f;
        pcm[i] = static_cast<int16_t>(static_cast<int32_t>((v + kRound) - kRound));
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
            ToPcm(state.buffer, state.pcm);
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
