/*
 * Checks what the mixer really outputs, sample by sample, by giving it a sink that stores the mix
 * in memory. A test starts sources, runs engine frames to move the clock on, and then looks up the
 * left or right sample at a given second of the game clock. The lookup works only while m_origin
 * matches the first frame the current sink received, so the two are always set together. The last
 * test records to a WAV file and decodes it again.
 */
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/Files.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioState.h"
#include "engine/audio/WavFileSink.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

#include "tests/engine/EngineFixture.h"
#include "tests/support/ClipFiles.h"
#include "tests/support/TempDir.h"

using engine::AudioClip;
using engine::AudioMixer;
using engine::AudioSource;

namespace {

constexpr int kRate = AudioMixer::kOutputRate;

// Keeps every mixed frame.
class MemorySink final : public engine::AudioSink {
public:
    // The vector is borrowed and must outlive the sink. The mixer owns the sink, so the test needs
    // its own way to the samples.
    explicit MemorySink(std::vector<int16_t>* out) : m_out(out) {}
    bool Write(std::span<const int16_t> interleaved) override {
        // Appends, so blocks from successive frames form one unbroken run of left and right
        // samples.
        m_out->insert(m_out->end(), interleaved.begin(), interleaved.end());
        return true;
    }

private:
    std::vector<int16_t>* m_out;
};

// Defaults to mono at the output rate, which keeps resampling out of the tests that are about
// something else.
std::shared_ptr<AudioClip> LevelClip(int16_t value, double seconds, int rate = kRate,
                                     int channels = 1) {
    return std::make_shared<AudioClip>("level", engine::AudioFormat::Wav, channels, rate,
                                       testsupport::Level(value, seconds, rate, channels));
}

class AudioMixerTest : public enginetest::EngineTest {
protected:
    AudioMixerTest() {
        Frames(1);
        // The origin is read right after the sink is installed, before another frame runs, so
        // element 0 of m_mix belongs to that clock time. Running a frame in between would shift
        // every lookup.
        AudioMixer::SetSink(std::make_unique<MemorySink>(&m_mix));
        m_origin = AudioMixer::FrameAt(engine::AudioState::Now());
    }

    // Each source gets its own game object, placed before anything plays. Without a position it
    // sits at the origin.
    AudioSource* Source(std::shared_ptr<AudioClip> clip, glm::vec3 at = {}) {
        auto* source = engine::GameObject::Create("se")->AddComponent<AudioSource>();
        source->transform()->SetPosition(at);
        source->SetClip(std::move(clip));
        return source;
    }
    // Left and right of the output frame at game-clock second t.
    int16_t Left(double t) const { return m_mix.at(Index(t) * 2); }
    // The mix is interleaved, so output frame n has its left sample at 2n and its right one at 2n
    // + 1. A time outside the mix makes at() throw instead of reading stray memory.
    int16_t Right(double t) const { return m_mix.at(Index(t) * 2 + 1); }
    // The time must not lie before m_origin, as the negative difference would turn into a huge
    // unsigned index.
    size_t Index(double t) const { return static_cast<size_t>(AudioMixer::FrameAt(t) - m_origin); }
    double Now() const { return engine::AudioState::Now(); }

    std::vector<int16_t> m_mix;
    int64_t m_origin = 0;
};

TEST_F(AudioMixerTest, AClipSoundsFromItsStartAtItsLevel) {
    AudioSource* source = Source(LevelClip(16384, 0.25));
    source->SetVolume(0.5f);
    // Puts some silence ahead of the clip, so the sample just before its start exists and can be
    // checked.
    Frames(2);
    const double start = Now();
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    // Five frames cover 0.5 s, enough for the 0.25 s clip to end by itself.
    Frames(5);
    AudioMixer::FinishRecording();
    // 0.5 full scale at half volume: a quarter of full scale on both sides.
    EXPECT_EQ(Left(start - 1.0 / kRate), 0);
    EXPECT_NEAR(Left(start), 8192, 1);
    EXPECT_NEAR(Right(start + 0.2), 8192, 1);
    EXPECT_EQ(Left(start + 0.26), 0);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioMixerTest, DelayLoopStopAndTime) {
    AudioSource* delayed = Source(LevelClip(8000, 0.1));
    const double start = Now();
    // The clip lasts 0.1 s, so it sounds from 0.3 to 0.4 s after start. While it waits it already
    // counts as playing, with its time held at 0.
    delayed->PlayDelayed(0.3f);
    EXPECT_TRUE(delayed->isPlaying());
    EXPECT_EQ(delayed->time(), 0.0f);
    AudioSource* looped = Source(LevelClip(2000, 0.25));
    looped->SetLoop(true);
    looped->Play();
    Frames(3);
    // The position wraps with the loop: 0.3 s into a 0.25 s clip is 0.05 s.
    EXPECT_NEAR(looped->time(), std::fmod(Now() - start, 0.25), 1e-4);
    Frames(3);
    looped->Stop();
    const double stopped = Now();
    // Runs on after the stop so that the mix contains the silence checked below.
    Frames(2);
    AudioMixer::FinishRecording();
    EXPECT_NEAR(Left(start + 0.2), 2000, 1);          // the loop alone
    EXPECT_NEAR(Left(start + 0.35), 2000 + 8000, 1);  // both
    EXPECT_NEAR(Left(stopped - 0.01), 2000, 1);       // looped on after its clip
    EXPECT_EQ(Left(stopped + 0.01), 0);
    EXPECT_FALSE(delayed->isPlaying());
}

TEST_F(AudioMixerTest, ThreeDSoundsFadeBetweenTheDistancesAndPan) {
    auto* ear = engine::GameObject::Create("ear")->AddComponent<engine::AudioListener>();
    ear->transform()->SetPosition({10, 0, 0});
    struct Case {
        float x;       // source position; the listener is at x = 10 facing +z
        int16_t left;  // expected
        int16_t right;
    };
    // Distances 4 and 8: full up to 4, silent from 8; right of the listener pans right.
    const Case cases[] = {{10, 10000, 10000}, {13, 10000, 10000}, {16, 5000, 5000},
                          {18, 0, 0},         {30, 0, 0},         {4, 5000, 5000}};
    // Between the two distances the level falls in a straight line. At x = 16 the distance is 6,
    // so (8 - 6) / (8 - 4) leaves half of 10000. At x = 13 the distance of 3 is inside the
    // minimum, and at x = 18 it reaches the maximum.
    for (const Case& c : cases) {
        // Every case starts a fresh mix: the vector is emptied, a new sink installed and the
        // origin read again, in step with each other.
        m_mix.clear();
        AudioMixer::SetSink(std::make_unique<MemorySink>(&m_mix));
        m_origin = AudioMixer::FrameAt(Now());
        AudioSource* source = Source(LevelClip(10000, 0.5), {c.x, 0, 0});
        source->SetSpatialBlend(1);
        source->SetMinDistance(4);
        source->SetMaxDistance(8);
        const double start = Now();
        source->Play();
        Frames(2);
        AudioMixer::FinishRecording();
        // Sideways sounds pan fully: the far side is silent.
        const int16_t left = c.x > 10 ? 0 : c.left;
        const int16_t right = c.x < 10 ? 0 : c.right;
        EXPECT_NEAR(Left(start + 0.05), c.x == 10 ? c.left : left, 1) << c.x;
        EXPECT_NEAR(Right(start + 0.05), c.x == 10 ? c.right : right, 1) << c.x;
        // Only 0.2 s of the 0.5 s clip has played, so the source has to go at once or it would
        // sound in the next case.
        engine::DestroyImmediate(source->gameObject());
    }
}

TEST_F(AudioMixerTest, MasterVolumeResamplingAndClipping) {
    engine::AudioListener::SetVolume(0.5f);
    AudioSource* slow = Source(LevelClip(12000, 0.2, 22050, 2));
    double start = Now();
    slow->Play();
    Source(LevelClip(20000, 0.1))->Play();
    Source(LevelClip(20000, 0.1))->Play();
    Frames(4);
    // The clips add up to 12000 + 20000 + 20000 = 52000, and half of that is 26000. The master
    // volume must therefore apply before clipping; the other way round the result would be about
    // 16383.
    EXPECT_NEAR(Left(start + 0.05), 26000, 2);
    EXPECT_NEAR(Left(start + 0.15), 6000, 1);  // a 22.05 kHz clip lasts as long
    EXPECT_NEAR(Right(start + 0.19), 6000, 1);
    EXPECT_EQ(Left(start + 0.21), 0);

    engine::AudioListener::SetVolume(1.0f);
    start = Now();
    Source(LevelClip(20000, 0.1))->Play();
    Source(LevelClip(20000, 0.1))->Play();
    Frames(2);
    AudioMixer::FinishRecording();
    // The sum of 40000 does not fit 16 bits; wrapped it would come out as -25536.
    EXPECT_EQ(Left(start + 0.05), 32767);  // clipped, not wrapped
    engine::AudioListener::SetVolume(-3);
    // A negative volume is held at zero.
    EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
}

TEST_F(AudioMixerTest, RefusesToPlayWhenDisabledAndStopsOnDisable) {
    AudioSource* source = Source(LevelClip(1000, 1.0));
    source->gameObject()->SetActive(false);
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(m_log.Count(engine::LogType::Warning), 1u);
    source->gameObject()->SetActive(true);
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    source->SetEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    source->SetEnabled(true);
    // Starts the source again so that changing the clip has something to stop.
    source->Play();
    source->SetClip(LevelClip(1, 1.0));  // a new clip stops the old one
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioMixerTest, RecordingWritesAWavFileThatDecodesBack) {
    testsupport::TempDir dir;
    const auto path = (dir.path() / "mix.wav").string();
    std::string error;
    ASSERT_TRUE(AudioMixer::StartRecording(path, &error)) << error;
    // The recording grows under the .part name and takes its final name when it is finished, so a
    // file at the real path is a complete one.
    EXPECT_TRUE(std::filesystem::exists(path + ".part"));
    Source(LevelClip(-9000, 0.2))->Play();
    Frames(5);
    ASSERT_TRUE(AudioMixer::FinishRecording(&error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    const auto bytes = engine::ReadFileBytes(path, &error);
    ASSERT_TRUE(bytes) << error;
    const auto clip = AudioClip::Decode(*bytes, "mix", &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), kRate);
    // The file covers all five frames, including the silence after the 0.2 s clip.
    EXPECT_NEAR(clip->length(), 0.5, 0.001);
    // Sample 1000 is the left side of output frame 500, early in the clip.
    EXPECT_NEAR(clip->samples()[1000], -9000, 1);

    // Missing folders are not created, and the error names the .part file, which is the one that
    // could not be opened.
    EXPECT_FALSE(AudioMixer::StartRecording((dir.path() / "no/such/folder.wav").string(), &error));
    EXPECT_NE(error.find("folder.wav.part"), std::string::npos) << error;
}

}  // namespace
