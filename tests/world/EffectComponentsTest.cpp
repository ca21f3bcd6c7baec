/*
 * Checks small timed effect components by ticking the engine at a fixed rate and comparing the
 * frame on which something happens, or the place an object ends up, with worked-out values. The
 * fixture makes a switched-off object with one component on it; a test fills in the fields and
 * then activates the object. Setting fields first matters because some results are checked
 * straight after activation, before a frame has run. Delays are read as frame counts, so 0.5 s is
 * 5 frames. Time scale and quality level are set through static calls, not on the fixture, so a
 * changed value outlasts the case that set it.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/app/QualitySettings.h"
#include "engine/loop/Runtime.h"
#include "engine/loop/Time.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"

#include "tests/support/LogCapture.h"
#include "world/SM_QualityControl.h"
#include "world/SM_destroyThis.h"
#include "world/SM_fixedWorldZ.h"
#include "world/SM_moveThis.h"
#include "world/SM_particleFadeOut.h"
#include "world/SM_prefabGenerator.h"
#include "world/SM_randomActive.h"
#include "world/SM_renderDelay.h"
#include "world/SM_rotateThis.h"

namespace {

using engine::GameObject;

// Frames of 0.1 s; components are set up on an inactive object, then woken.
class EffectComponentsTest : public ::testing::Test {
protected:
    EffectComponentsTest() {
        engine::Application::SetTargetFrameRate(10);
        m_runtime.Tick();
    }
    template <typename T>
    T* Add(GameObject*& object) {
        // The object is off before the component is added and is handed back still off, so the
        // caller must call SetActive(true) once the fields are set.
        object = GameObject::Create("fx");
        object->SetActive(false);
        return object->AddComponent<T>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_runtime.Tick();
        }
    }
    // Frames until done() or the limit; the number of frames run.
    template <typename F>
    int FramesUntil(F&& done, int limit = 100) {
        // done() is asked only after a tick, so the smallest result is 1 even for a condition that
        // already held; -1 means the limit ran out.
        for (int i = 1; i <= limit; ++i) {
            m_runtime.Tick();
            if (done()) {
                return i;
            }
        }
        return -1;
    }

    // Declared before the runtime, so it is built first and destroyed last and covers the
    // runtime's whole life.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
};

TEST_F(EffectComponentsTest, DestroyCountsItsClock) {
    struct Case {
        const char* what;
        float delay;
        bool ignoreTimeScale;
        float timeScale;
        int frames;  // until destroyed; -1: never (within 100)
    };
    // A frame is 0.1 s, so 0.5 s takes 5 frames. At half speed a frame counts for 0.05 s and the
    // same delay takes 10.
    const Case cases[] = {
        {"no delay", 0, false, 1, 1},
        {"no delay while paused: nothing to count", 0, false, 0, 1},
        {"delay while paused", 0.5f, false, 0, -1},
        {"delay on unscaled time while paused", 0.5f, true, 0, 5},
        {"half speed", 0.5f, false, 0.5f, 10},
    };
    for (const Case& c : cases) {
        GameObject* object;
        auto* destroy = Add<SM_destroyThis>(object);
        destroy->delayTime = c.delay;
        destroy->ignoreTimeScale = c.ignoreTimeScale;
        object->SetActive(true);
        engine::Time::SetTimeScale(c.timeScale);
        // The handle reads null once the object is destroyed, where the raw pointer would dangle.
        const engine::Handle<GameObject> handle(object);
        EXPECT_EQ(FramesUntil([&] { return handle.Get() == nullptr; }), c.frames) << c.what;
        engine::Time::SetTimeScale(1);
        // The case that never finishes leaves its object alive; it is removed here, with a frame
        // for the destruction to go through, so that the next case starts without it.
        if (handle.Get() != nullptr) {
            engine::Destroy(handle.Get());
            Frames(1);
        }
    }
}

TEST_F(EffectComponentsTest, MoveRotateAndPinTheDepth) {
    GameObject* mover;
    auto* move = Add<SM_moveThis>(mover);
    // The x and y speeds are cleared so that only z moves the object: 2 units a second over 10
    // frames of 0.1 s is 2 units, which the 90 degree turn sends along the world's x.
    move->translationSpeedX = 0;
    move->translationSpeedY = 0;
    move->translationSpeedZ = 2;
    mover->transform()->SetEulerAngles({0, 90, 0});  // its own z is the world's x
    GameObject* worldMover;
    auto* worldMove = Add<SM_moveThis>(worldMover);
    // Same turn and z speed as the first mover, but in world axes the turn has no effect, so the 2
    // units stay on z.
    worldMove->local = false;
    worldMove->translationSpeedZ = 2;
    worldMover->transform()->SetEulerAngles({0, 90, 0});
    GameObject* spinner;
    auto* spin = Add<SM_rotateThis>(spinner);
    spin->delayTime = 0.5f;
    GameObject* pinned;
    auto* pin = Add<SM_fixedWorldZ>(pinned);
    pin->fixedZ = -3;
    pinned->transform()->SetPosition({1, 1, 7});
    for (GameObject* o : {mover, worldMover, spinner, pinned}) {
        o->SetActive(true);
    }
    EXPECT_EQ(pinned->transform()->position(), glm::vec3(1, 1, -3));  // when created
    Frames(10);
    const glm::vec3 local = mover->transform()->position();
    EXPECT_NEAR(local.x, 2, 1e-3);
    EXPECT_NEAR(local.z, 0, 1e-3);
    const glm::vec3 world = worldMover->transform()->position();
    EXPECT_NEAR(world.x, 0, 1e-3);
    EXPECT_NEAR(world.y, 1, 1e-3);  // y speed 1 by default
    EXPECT_NEAR(world.z, 2, 1e-3);
    // 54 degrees in 6 frames is 9 a frame, or 90 a second, from a speed left at its default. The
    // tolerance of 0.5 is well below one frame's turn, so starting a frame early or late would
    // fail.
    EXPECT_NEAR(spinner->transform()->localEulerAngles().x, 54, 0.5);  // 6 frames from 0.5 s
    // Moving the object away again shows that the depth is held on later frames too, not just set
    // once on activation.
    pinned->transform()->SetPosition({1, 1, 5});
    Frames(1);
    EXPECT_EQ(pinned->transform()->position().z, -3);
}

TEST_F(EffectComponentsTest, ParticleFadeOutStopsEmissionThenDestroys) {
    struct Case {
        float delay;
        float emissionOff;  // seconds
        float destroyed;
    };
    // In the second case both moments fall at 2.5 s, so the system may vanish in the very frame
    // that should show emission off. That is why a null system counts as stopped and why gone can
    // be 0.
    for (const Case c : {Case{1, 0.5f, 2.5f}, Case{3, 2.5f, 2.5f}, Case{0.2f, 0.0f, 2.0f}}) {
        GameObject* object;
        auto* fade = Add<SM_particleFadeOut>(object);
        fade->delayTime = c.delay;
        auto* child = GameObject::Create("sparks");
        child->transform()->SetParent(object->transform());
        // The particle system sits on a child, so the component has to reach below its own object
        // to stop the emission.
        auto* particles = child->AddComponent<engine::ParticleSystem>();
        object->SetActive(true);
        const engine::Handle<GameObject> handle(object);
        const engine::Handle<engine::ParticleSystem> system(particles);
        // The frame whose counted time reaches each moment (0.1 s a frame).
        const int off =
            FramesUntil([&] { return system.Get() == nullptr || !system->emissionEnabled; });
        const int gone =
            handle.Get() == nullptr ? 0 : FramesUntil([&] { return handle.Get() == nullptr; });
        // FramesUntil cannot report less than one frame, so an expected 0 s is raised to 0.1 s.
        EXPECT_NEAR(off * 0.1, std::max(c.emissionOff, 0.1f), 0.101) << c.delay;  // within a frame
        EXPECT_NEAR((off + gone) * 0.1, c.destroyed, 0.101) << c.delay;           // within a frame
    }
}

TEST_F(EffectComponentsTest, CopySpawnerSpreadsItsCopiesOverTime) {
    GameObject* object;
    auto* generator = Add<SM_prefabGenerator>(object);
    auto* source = GameObject::Create("spark");
    source->transform()->SetParent(object->transform());
    generator->createThis = {source};
    generator->xWidth = 2;
    object->transform()->SetPosition({5, 0, 0});
    object->SetActive(true);
    EXPECT_FALSE(source->activeSelf());  // templates are put away
    std::vector<int> spawnFrames;
    // 15 frames are 1.5 s, which leaves several frames after the last expected copy in which a
    // fourth would show up.
    for (int frame = 1; frame <= 15; ++frame) {
        const int before = generator->effectCounter;
        Frames(1);
        EXPECT_LE(generator->effectCounter - before, 1);  // one a frame at most
        if (generator->effectCounter > before) {
            spawnFrames.push_back(frame);
        }
    }
    // About 0.33, 0.67 and 1.0 s.
    ASSERT_EQ(spawnFrames.size(), 3u);
    EXPECT_NEAR(spawnFrames[0], 4, 1);
    EXPECT_NEAR(spawnFrames[1], 7, 1);
    EXPECT_NEAR(spawnFrames[2], 11, 1);
    std::vector<GameObject*> copies;
    for (GameObject* root : engine::SceneManager::GetActiveScene().GetRootGameObjects()) {
        if (root->name() == "spark(Clone)") {
            copies.push_back(root);  // detached to the world
        }
    }
    ASSERT_EQ(copies.size(), 3u);
    for (GameObject* copy : copies) {
        EXPECT_TRUE(copy->activeSelf());
        // The copies spread by half of xWidth to either side of the generator: 5 - 1 = 4 to 5 + 1
        // = 6.
        EXPECT_GE(copy->transform()->position().x, 4);
        EXPECT_LE(copy->transform()->position().x, 6);
    }

    // Nothing to copy: nothing happens, and nothing is read outside the list.
    GameObject* empty;
    auto* none = Add<SM_prefabGenerator>(empty);
    empty->SetActive(true);
    Frames(20);
    EXPECT_EQ(none->effectCounter, 0);
}

TEST_F(EffectComponentsTest, RandomSwitchOffLateRenderersAndQuality) {
    GameObject* kept;
    auto* keep = Add<SM_randomActive>(kept);
    // Going by the expectations below, 100 keeps the object and -1 switches it off; such extreme
    // values take chance out of the test.
    keep->hidePercent = 100;
    GameObject* hidden;
    auto* hide = Add<SM_randomActive>(hidden);
    hide->hidePercent = -1;
    GameObject* late;
    auto* delay = Add<SM_renderDelay>(late);
    delay->delayTime = 0.3f;
    auto* renderer = late->AddComponent<engine::Renderer>();
    for (GameObject* o : {kept, hidden, late}) {
        o->SetActive(true);
    }
    EXPECT_FALSE(renderer->enabled());
    Frames(1);
    EXPECT_TRUE(kept->activeSelf());
    EXPECT_FALSE(keep->enabled());
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_NE(FramesUntil([&] { return renderer->enabled(); }), -1);
    // The small allowance covers rounding from adding up frame times.
    EXPECT_GE(delay->timeElapse(), 0.3f - 1e-4f);
    EXPECT_FALSE(delay->enabled());

    struct Case {
        int level;
        SM_QualityControl::QualityLevel required;
        bool active;
    };
    // Mid is off at level 1 and on at 2, High off at 2 and on at 3, so both sides of each
    // threshold are covered. The level is set before activation and the result read at once,
    // without a frame.
    const Case cases[] = {{1, SM_QualityControl::QualityLevel::Mid, false},
                          {2, SM_QualityControl::QualityLevel::Mid, true},
                          {2, SM_QualityControl::QualityLevel::High, false},
                          {3, SM_QualityControl::QualityLevel::High, true}};
    for (const Case& c : cases) {
        engine::QualitySettings::SetQualityLevel(c.level);
        GameObject* object;
        Add<SM_QualityControl>(object)->requireQualityLevel = c.required;
        object->SetActive(true);
        EXPECT_EQ(object->activeSelf(), c.active) << c.level;
    }
}

}  // namespace
