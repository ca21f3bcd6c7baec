/*
 * Runs the AudioManager against a small sound bundle built in memory, on a simulated clock that
 * moves only when a test says so. A test first calls Make, then plays sounds by name, moves time
 * with Wait and lets the engine work with Frames. Results are read from the returned sources, the
 * in-use list, the pool and the scene objects. Effects, unique sounds per group and music are
 * covered, as are the volumes and what Clear keeps.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioState.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include "tests/support/ClipFiles.h"
#include "tests/support/LogCapture.h"
#include "world/AudioManager.h"

using engine::AudioSource;

namespace {

constexpr int kRate = 8000;

// Members are destroyed in reverse order, so the bundle goes before the runtime and the log
// capture goes last. m_audio is not owned here; it is null until Make has run.
class AudioManagerTest : public ::testing::Test {
protected:
    AudioManagerTest() {
        engine::Application::SetTargetFrameRate(10);
        engine::BundleWriter writer;
        // Clip name → seconds.
        const std::pair<const char*, double> clips[] = {{"hit.wav", 0.5},
                                                        {"step.wav", 0.3},
                                                        {"click.wav", 0.2},
                                                        {"bg_a.wav", 2.0},
                                                        {"bg_b.wav", 3.0}};
        for (const auto& [name, seconds] : clips) {
            const auto wav =
                testsupport::MakeWav(testsupport::Level(100, seconds, kRate, 1), 1, kRate);
            EXPECT_TRUE(writer.Add(name, engine::AssetType::AudioClip, wav));
        }
        // A text asset under a name that can be found, for the cases where the lookup succeeds but
        // yields no clip. Sounds are requested without their extension: "hit" finds hit.wav.
        EXPECT_TRUE(writer.AddText("readme.txt", engine::AssetType::Text, "not a sound"));
        m_bundle = engine::AssetBundle::LoadFromMemory(writer.Finish(), "assets/audios/se.unity3d");
    }

    // The pool limit is static and is set before the component exists, so the new manager starts
    // with it. The manager gets a plain pointer to the bundle, which the fixture keeps alive.
    AudioManager* Make(int poolSize = 32) {
        AudioManager::SetMaxSePoolSize(poolSize);
        m_audio = engine::GameObject::Create("AudioManager")->AddComponent<AudioManager>();
        m_audio->AddSearchBundle(m_bundle.get());
        return m_audio;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_runtime.Tick();
        }
    }
    // Moves the clock without running a frame. Direct calls see the new time at once, but finished
    // sounds and loads are not handled until Frames ticks the runtime.
    void Wait(double seconds) { m_runtime.simulatedClock()->Advance(seconds); }
    // Counts the sources in the engine's audio state, so music is included as well as effects.
    size_t Sounding() const { return engine::AudioState::Current().sources.size(); }

    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    std::unique_ptr<engine::AssetBundle> m_bundle;
    AudioManager* m_audio = nullptr;
};

TEST_F(AudioManagerTest, RepeatWindowByTimeAndDistance) {
    Make();
    struct Case {
        const char* what;
        double gap;
        float distance;
        float delay;
        bool plays;
    };
    // Each row changes one thing against the first. Together they place the time window between
    // 0.1 and 0.3 s and the distance limit between 5 and 9; a repeat is refused only when it is
    // inside both.
    const Case cases[] = {
        {"soon and near", 0.1, 5, 0, false},
        {"soon but far", 0.1, 9, 0, true},
        {"near but late", 0.3, 5, 0, true},
        {"delayed", 0.1, 5, 0.5f, true},
    };
    for (const Case& c : cases) {
        m_audio->Clear();  // forgets the memory of the last case
        // Lets the 0.5 s clip of the previous row run out as well, so rows do not overlap in time.
        Wait(1.0);
        ASSERT_NE(m_audio->PlaySE("hit", {0, 0, 0}, 0), nullptr) << c.what;
        Wait(c.gap);
        EXPECT_EQ(m_audio->PlaySE("hit", {c.distance, 0, 0}, c.delay) != nullptr, c.plays)
            << c.what;
    }
    // A delayed play leaves the memory alone: 0.25 s after the first play is outside the
    // window, 0.15 s after the delayed one would not be.
    const float first = m_audio->acInfos().at("hit").lastPlayTime;
    Wait(0.15);
    EXPECT_NE(m_audio->PlaySE("hit", {0, 0, 0}, 0), nullptr);
    EXPECT_GT(m_audio->acInfos().at("hit").lastPlayTime, first);

    // The UI form counts time alone.
    m_audio->PlayUISE("click", 0);
    // PlayUISE is judged by the number of players in use: a refused repeat leaves it as it was, a
    // real one adds a player.
    const int inUse = m_audio->seList().size;
    Wait(0.1);
    m_audio->PlayUISE("click", 0);
    EXPECT_EQ(m_audio->seList().size, inUse);
    // Now 0.25 s have passed since the first click. The refused try at 0.1 s must not have renewed
    // the memory, or only 0.15 s would count and this play would be refused too.
    Wait(0.15);
    m_audio->PlayUISE("click", 0);
    EXPECT_EQ(m_audio->seList().size, inUse + 1);
    // A new player is appended, so the last entry is the click just started.
    AudioSource* ui = m_audio->seList()[m_audio->seList().size - 1].Get();
    EXPECT_EQ(ui->spatialBlend(), 0.0f);
    EXPECT_EQ(ui->volume(), 0.5f);
}

// The in-use list is kept in order of age, which is how the oldest player is found; a stolen
// player moves to the end as the newest.
TEST_F(AudioManagerTest, AllBusyStealsTheOldestPlayer) {
    Make(3);
    std::vector<AudioSource*> players;
    for (int i = 0; i < 3; ++i) {
        // The same clip starts three times at the same moment, so the places are 100 apart; closer
        // together the repeat check would refuse the second and third.
        players.push_back(m_audio->PlaySE("hit", {100.0f * i, 0, 0}, 0));
        ASSERT_NE(players.back(), nullptr);
    }
    // All three players are busy. The first is taken over with a new clip and position, and the
    // order changes from 0, 1, 2 to 1, 2, 0.
    AudioSource* stolen = m_audio->PlaySE("step", {500, 0, 0}, 0);
    EXPECT_EQ(stolen, players[0]);
    EXPECT_EQ(stolen->clip()->name(), "step.wav");
    EXPECT_EQ(stolen->transform()->position().x, 500.0f);
    ASSERT_EQ(m_audio->seList().size, 3);
    EXPECT_EQ(m_audio->seList()[0].Get(), players[1]);
    EXPECT_EQ(m_audio->seList()[2].Get(), players[0]);
    EXPECT_EQ(m_audio->seList()[0]->minDistance(), 4.0f);
    EXPECT_EQ(m_audio->seList()[0]->maxDistance(), 8.0f);

    // Finished players go back to the pool, stopped and without a clip.
    Frames(1);
    // Longer than either clip, so all three players have ended when the next frames look at them.
    Wait(1.0);
    Frames(2);
    EXPECT_EQ(m_audio->seList().size, 0);
    EXPECT_EQ(m_audio->sePool()->curCount(), 3);
    EXPECT_EQ(players[1]->clip(), nullptr);
    // players[1] stood at index 0 of the list, so being returned last means that the list was
    // emptied from its end.
    EXPECT_EQ(m_audio->PlaySE("hit", {0, 0, 0}, 0), players[1]);  // the newest returned
}

TEST_F(AudioManagerTest, UniqueSoundsPerGroup) {
    Make();
    const glm::vec3 at{1, 2, 3};
    struct Step {
        const char* what;
        const char* name;
        bool canReplace;
        bool result;
    };
    // The steps share group 2 and build on each other, so their order matters. An empty name with
    // canReplace stops the current sound and reports false, since nothing was started, and that
    // frees the group for the last step.
    const Step steps[] = {
        {"first", "hit", false, true},      {"taken", "step", false, false},
        {"replaced", "step", true, true},   {"silenced", "", true, false},
        {"free again", "hit", false, true},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(m_audio->PlayUniqueSE(s.name, 2, at, s.canReplace, 0), s.result) << s.what;
        Frames(1);
    }
    // Another group is not touched; the 3D object goes after its clip.
    EXPECT_TRUE(m_audio->PlayUniqueSE("hit", 3, at, false, 0));
    // The object's name carries its kind and group, which lets the test find it from outside.
    engine::GameObject* group3 = engine::GameObject::Find("SE_3d_Unique_3");
    ASSERT_NE(group3, nullptr);
    EXPECT_EQ(group3->transform()->position(), at);
    EXPECT_EQ(group3->GetComponent<AudioSource>()->spatialBlend(), 1.0f);
    // Past the 0.5 s of "hit"; the frames after it let the manager notice the end and remove the
    // object.
    Wait(0.6);
    Frames(2);
    EXPECT_EQ(engine::GameObject::Find("SE_3d_Unique_3"), nullptr);

    // A 2D unique sound stays after it ended, and keeps its group.
    EXPECT_TRUE(m_audio->PlayUniqueUISE("click", 3, false, 0));
    // Far beyond the 0.2 s click. The group still counts as taken, so only a call that may replace
    // gets through.
    Wait(30);
    Frames(2);
    EXPECT_NE(engine::GameObject::Find("SE_2d_Unique_3"), nullptr);
    EXPECT_FALSE(m_audio->PlayUniqueUISE("click", 3, false, 0));
    EXPECT_TRUE(m_audio->PlayUniqueUISE("hit", 3, true, 0));
}

TEST_F(AudioManagerTest, VolumesAndSwitches) {
    Make();
    struct Case {
        float set;
        float expect;
    };
    // Volumes are clamped to the range 0 to 1: 1.5 becomes 1 and -1 becomes 0.
    for (const Case c : {Case{1.5f, 1.0f}, Case{-1.0f, 0.0f}, Case{0.3f, 0.3f}}) {
        m_audio->SetSeVolume(c.set);
        EXPECT_EQ(m_audio->seVolume(), c.expect);
        m_audio->SetBgVolume(c.set);
        EXPECT_EQ(m_audio->bgVolume(), c.expect);
    }
    m_audio->SetSeVolume(0.8f);
    m_audio->SetSeEnable(true);
    EXPECT_EQ(m_audio->seVolume(), 0.8f);  // already on: kept
    // Switching off is the same as volume 0, and the earlier 0.8 is not remembered: switching on
    // again gives the standard 0.5.
    m_audio->SetSeEnable(false);
    EXPECT_EQ(m_audio->seVolume(), 0.0f);
    m_audio->SetSeEnable(true);
    EXPECT_EQ(m_audio->seVolume(), 0.5f);

    // Effects off: nothing is looked up, so not even an unknown name warns.
    m_audio->SetSeEnable(false);
    EXPECT_EQ(m_audio->PlaySE("nothing", {}, 0), nullptr);
    EXPECT_FALSE(m_audio->PlayUniqueSE("nothing", 1, {}, true, 0));
    // Has to be counted before effects are switched on again, because the same unknown name then
    // does warn.
    EXPECT_EQ(m_log.Count(engine::LogType::Warning), 0u);
    m_audio->SetSeEnable(true);
    EXPECT_EQ(m_audio->PlaySE("nothing", {}, 0), nullptr);
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "Get SE audio from asset bundle failed: nothing"));
    EXPECT_EQ(m_audio->GetSE("readme"), nullptr);  // held, but no clip

    // Music volume applies at once; the master switch is the listener's volume.
    m_audio->PlayBgAsync("bg_a");
    Frames(2);
    m_audio->SetBgEnable(false);
    EXPECT_EQ(m_audio->bgSource()->volume(), 0.0f);
    m_audio->SetBgEnable(true);
    EXPECT_EQ(m_audio->bgSource()->volume(), 0.5f);
    m_audio->SetGlobalEnable(false);
    EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
    EXPECT_FALSE(m_audio->globalEnable());
    m_audio->SetGlobalEnable(true);
    EXPECT_EQ(engine::AudioListener::volume(), 1.0f);
}

// One source plays all music and its object is renamed to the current track, so the name tells
// which track is in force. A request returns a signal that completes after the load, or the shared
// finished signal when there is nothing to wait for.
TEST_F(AudioManagerTest, MusicLoadsAsynchronouslyAndTheNewestRequestWins) {
    Make();
    auto a = m_audio->PlayBgAsync("bg_a");
    EXPECT_FALSE(a->isDone());
    Frames(2);
    ASSERT_TRUE(a->isDone());
    AudioSource* music = m_audio->bgSource();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(music->loop());
    EXPECT_EQ(music->gameObject()->name(), "bg_a");

    // The same track: done at once, not restarted.
    Wait(0.7);
    Frames(1);
    const float time = music->time();
    EXPECT_EQ(m_audio->PlayBgAsync("bg_a"), WaitForSignal::done());
    EXPECT_EQ(music->time(), time);

    // A new track: the old one plays on until it has loaded.
    auto b = m_audio->PlayBgAsync("bg_b");
    EXPECT_FALSE(b->isDone());
    EXPECT_EQ(music->gameObject()->name(), "bg_a");
    Frames(2);
    EXPECT_TRUE(b->isDone());
    EXPECT_EQ(music->gameObject()->name(), "bg_b");

    // Two requests before either loads: both signals complete, the newer track plays.
    auto older = m_audio->PlayBgAsync("bg_a");
    auto newer = m_audio->PlayBgAsync("hit");
    Frames(3);
    EXPECT_TRUE(older->isDone());
    EXPECT_TRUE(newer->isDone());
    EXPECT_EQ(music->gameObject()->name(), "hit");

    // A stop that comes while a load runs is not undone by it.
    auto pending = m_audio->PlayBgAsync("bg_b");
    // An empty name means stop. It completes at once, while the signal of the load already running
    // completes later without starting the track.
    EXPECT_EQ(m_audio->PlayBgAsync(""), WaitForSignal::done());
    Frames(3);
    EXPECT_TRUE(pending->isDone());
    EXPECT_FALSE(music->isPlaying());

    // Unknown or not a clip: done at once (or once loaded) with a warning; nothing changes.
    m_audio->PlayBgAsync("bg_a");
    Frames(2);
    // A name in no bundle fails straight away. "readme" is found, so its load runs first and the
    // failure comes only after some frames.
    EXPECT_TRUE(m_audio->PlayBgAsync("missing")->isDone());
    auto text = m_audio->PlayBgAsync("readme");
    Frames(2);
    EXPECT_TRUE(text->isDone());
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(music->gameObject()->name(), "bg_a");
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "Get BG audio from asset bundle failed: missing"));
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "Get BG audio from asset bundle failed: readme"));
}

TEST_F(AudioManagerTest, ClearStopsWhatItForgets) {
    Make();
    AudioSource* effect = m_audio->PlaySE("hit", {}, 0);
    m_audio->PlayUniqueUISE("click", 1, false, 0);
    m_audio->PlayBgAsync("bg_a");
    Frames(2);
    // One effect, one 2D unique sound and the music.
    ASSERT_EQ(Sounding(), 3u);
    m_audio->Clear();
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_EQ(Sounding(), 1u);  // the music stays
    EXPECT_EQ(m_audio->seList().size, 0);
    EXPECT_TRUE(m_audio->uniqueSounds().empty());
    // Lets the removal of the objects finish before they are looked up by name.
    Frames(1);
    EXPECT_EQ(engine::GameObject::Find("se"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("SE_2d_Unique_1"), nullptr);
    // The repeat memory is forgotten too.
    EXPECT_NE(m_audio->PlaySE("hit", {}, 0), nullptr);
    // Clear keeps the search bundles; without them the play just above would have found no clip.
    EXPECT_EQ(m_audio->searchBundles().size(), 1u);
}

}  // namespace
