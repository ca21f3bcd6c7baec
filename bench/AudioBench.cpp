// Mixing against decoding. Sound.base_decode decodes 32 one-minute Ogg Vorbis clips with
// libvorbisfile alone; Sound.decode_and_mix loads the same clips as the host does (decoded
// whole) and mixes all 32 playing for a minute of game time, frame by frame. The ratio is
// what the host's sound costs beyond the decoder; Sound.mix alone gives the speed against
// real time (60 s of game time over its time per iteration).

#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSink.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioState.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"

#include "tests/support/ClipFiles.h"

namespace {

constexpr int kSounds = 32;
constexpr double kSeconds = 60.0;
constexpr int kClipRate = 22050;

const std::vector<std::vector<uint8_t>>& Clips() {
    static const std::vector<std::vector<uint8_t>> clips = [] {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < kSounds; ++i) {
            const auto pcm = testsupport::Tone(200.0 + 25.0 * i, kSeconds, kClipRate, 1, 0.2);
            out.push_back(testsupport::MakeOgg(pcm, 1, kClipRate, 0.0f));
        }
        return out;
    }();
    return clips;
}

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    const size_t n = std::min(count * size, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size == 0 ? 0 : n / size;
}

void Decode(benchmark::State& state) {
    const auto& clips = Clips();
    char buffer[8192];
    for (auto _ : state) {
        long total = 0;
        for (const auto& clip : clips) {
            Memory memory{&clip, 0};
            OggVorbis_File file;
            ov_open_callbacks(&memory, &file, nullptr, 0, {ReadMemory, nullptr, nullptr, nullptr});
            int section = 0;
            long got;
            while ((got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
                total += got;
            }
            ov_clear(&file);
        }
        benchmark::DoNotOptimize(total);
    }
}

class DiscardSink final : public engine::AudioSink {
public:
    bool Write(std::span<const int16_t> interleaved) override {
        benchmark::DoNotOptimize(interleaved.data());
        return true;
    }
};

// Plays every clip from the start of a fresh runtime's clock and mixes a minute, a frame
// of 1/30 s at a time.
void MixMinute(const std::vector<std::shared_ptr<engine::AudioClip>>& clips) {
    engine::AudioMixer::SetSink(std::make_unique<DiscardSink>());
    for (size_t i = 0; i < clips.size(); ++i) {
        auto* source = engine::GameObject::Create("se")->AddComponent<engine::AudioSource>();
        source->SetClip(clips[i]);
        source->SetVolume(0.5f);
        source->SetSpatialBlend(i % 2 == 0 ? 0.0f : 1.0f);
        source->SetMaxDistance(1000.0f);
        source->Play();
    }
    for (int frame = 1; frame <= static_cast<int>(kSeconds * 30); ++frame) {
        engine::AudioMixer::Advance(frame / 30.0);
    }
    engine::AudioMixer::SetSink(nullptr);
}

void DecodeAndMix(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    const auto& encoded = Clips();
    for (auto _ : state) {
        engine::Runtime runtime;
        std::vector<std::shared_ptr<engine::AudioClip>> clips;
        for (const auto& bytes : encoded) {
            clips.push_back(engine::AudioClip::Decode(bytes, "clip"));
        }
        MixMinute(clips);
    }
}

void Mix(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    std::vector<std::shared_ptr<engine::AudioClip>> clips;
    for (const auto& bytes : Clips()) {
        clips.push_back(engine::AudioClip::Decode(bytes, "clip"));
    }
    for (auto _ : state) {
        engine::Runtime runtime;
        MixMinute(clips);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(Decode)->Name("Sound.base_decode")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeAndMix)->Name("Sound.decode_and_mix")->Unit(benchmark::kMillisecond);
BENCHMARK(Mix)->Name("Sound.mix")->Unit(benchmark::kMillisecond);
