/*
 * Counts the particles of systems driven frame by frame, to check emission, bursts, lifetimes,
 * clocks and the play state. Make builds a system that starts by itself, Frames advances the
 * engine by steps of 0.1 s, and the tests then compare exact counts. Those counts hold because
 * rates, durations and seeds are fixed, so changing the frame length would change nearly all the
 * numbers.
 */
#include <vector>

#include <gtest/gtest.h>

#include "engine/loop/Time.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/GameObject.h"

#include "tests/engine/EngineFixture.h"

using engine::ParticleSystem;

namespace {

class ParticleSystemTest : public enginetest::EngineTest {
protected:
    // Builds the system on an inactive object, because it plays on awake: activating it last means
    // that it starts with all these settings in place.
    ParticleSystem* Make(bool loop, float rate, float lifetime, int burst = 0) {
        auto* go = engine::GameObject::Create("ps");
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->loop = loop;
        ps->duration = 1.0f;
        ps->rateOverTime = rate;
        // Both values are equal, so lifetimes do not vary and counts can be predicted.
        ps->startLifetime = {lifetime, lifetime};
        ps->burstCount = burst;
        ps->randomSeed = 7;
        go->SetActive(true);  // plays on awake
        return ps;
    }
};

TEST_F(ParticleSystemTest, CountsAndLifetimesOverFrames) {
    // Rate 20 a second, life 0.45 s, frames of 0.1 s: 2 more a frame, each living 5 frames.
    ParticleSystem* ps = Make(false, 20, 0.45f);
    // Ends the cycle between frames 10 and 11. With 1.0 the end would fall right on a frame, where
    // rounding could decide whether it still emits.
    ps->duration = 1.05f;
    struct Step {
        int frames;
        int count;
        bool emitting;
        bool alive;
    };
    const Step steps[] = {
        {1, 2, true, true},    {3, 8, true, true}, {1, 10, true, true},  // steady: 10 live
        {5, 10, true, true},
        {2, -1, false, true},  // the one-shot cycle has ended; the last ones live on
        {6, 0, false, false},
    };
    int frame = 0;
    for (const Step& s : steps) {
        Frames(s.frames);
        frame += s.frames;
        // A count of -1 means that the number is not checked while the last particles die off.
        if (s.count >= 0) {
            EXPECT_EQ(ps->particleCount(), s.count) << "after frame " << frame;
        }
        EXPECT_EQ(ps->isEmitting(), s.emitting) << "after frame " << frame;
        EXPECT_EQ(ps->IsAlive(), s.alive) << "after frame " << frame;
    }
    for (const engine::Particle& p : ps->particles()) {
        EXPECT_LT(p.age, p.lifetime);
    }
}

// With a 1 s cycle, frame 12 lies in the second one: 5 + 5 = 10. The 10 s lifetime outlasts the
// test, so counts drop only through clearing.
TEST_F(ParticleSystemTest, BurstsLoopsStopClearAndEmission) {
    ParticleSystem* ps = Make(true, 0, 10.0f, 5);
    Frames(2);
    EXPECT_EQ(ps->particleCount(), 5);
    Frames(10);  // a second cycle bursts again
    EXPECT_EQ(ps->particleCount(), 10);
    ps->emissionEnabled = false;
    Frames(10);
    EXPECT_EQ(ps->particleCount(), 10);  // no burst without emission; the old ones live on
    ps->Stop();
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(ps->IsAlive());
    ps->Clear();
    Frames(1);
    EXPECT_FALSE(ps->IsAlive());
    EXPECT_FALSE(ps->isPlaying());
    ps->emissionEnabled = true;
    ps->Play();
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 5);
    // With both arguments true the particles are gone at once, without a Clear or another frame.
    ps->Stop(true, true);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
}

// Rate 10 gives one particle a frame. Over 1 normal, 10 frozen and 10 normal frames, the scaled
// system gets 1 + 0 + 10 = 11 and the double-speed one 2 + 0 + 20 = 22, while the unscaled one
// already has 11 after the frozen stretch.
TEST_F(ParticleSystemTest, ClockChoiceSimulationSpeedAndSeeds) {
    ParticleSystem* scaled = Make(true, 10, 100.0f);
    ParticleSystem* unscaled = Make(true, 10, 100.0f);
    unscaled->useUnscaledTime = true;
    ParticleSystem* fast = Make(true, 10, 100.0f);
    fast->simulationSpeed = 2.0f;
    Frames(1);
    engine::Time::SetTimeScale(0.0f);
    Frames(10);
    EXPECT_EQ(scaled->particleCount(), 1);  // paused after its first frame
    EXPECT_EQ(unscaled->particleCount(), 11);
    engine::Time::SetTimeScale(1.0f);
    Frames(10);
    EXPECT_EQ(scaled->particleCount(), 11);
    EXPECT_EQ(fast->particleCount(), 22);

    // The same seed draws the same particles; children follow Play and Stop.
    ParticleSystem* a = Make(false, 0, 1.0f, 4);
    ParticleSystem* b = Make(false, 0, 1.0f, 4);
    auto* child = engine::GameObject::Create("child")->AddComponent<ParticleSystem>();
    child->transform()->SetParent(b->transform());
    child->playOnAwake = false;
    child->Stop();
    // The child joined after b had started, so b is stopped and played again for Play to reach it.
    // The restart must not change what the seed draws, as the velocity check shows.
    b->Stop();
    b->Play();
    Frames(1);
    ASSERT_EQ(a->particleCount(), 4);
    ASSERT_EQ(b->particleCount(), 4);
    EXPECT_EQ(a->particles()[2].velocity, b->particles()[2].velocity);
    EXPECT_TRUE(child->isPlaying());
    b->Stop(true, true);
    EXPECT_FALSE(child->isEmitting());
    EXPECT_FALSE(b->IsAlive());
}

}  // namespace
