/*
 * Checks how the CameraManager places a camera around an attached unit and what may take the
 * camera away from it. A normal frame combines the unit's yaw, pitch and distance with the zoom
 * and animation factors, smooths the result and aims at the look-at point; a shake moves the
 * parent layer instead. Animations and camera paths come from a bundle, take over for a while and
 * then hand back through callbacks and signals. Further fixtures add such a bundle or scenery that
 * hides the unit, and the last test drives the manager from a script.
 */
#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "engine/anim/AnimationClip.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"
#include "engine/camerapath/CameraPath.h"
#include "engine/collision/Colliders.h"
#include "engine/loop/Time.h"
#include "engine/lua/EngineLua.h"
#include "engine/lua/EngineRenderLua.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/tween/TweenShake.h"

#include "UnitFixture.h"
#include "render/MathTool.h"
#include "render/RenderLua.h"
#include "script/LuaManager.h"
#include "script/ScriptLua.h"
#include "tests/support/ExpectNearVec.h"
#include "util/UtilLua.h"
#include "world/CameraManager.h"
#include "world/WorldLua.h"

namespace worldtest {
namespace {

// Tolerance for poses worked out by hand, whose constants such as 3.4641 are rounded to four
// decimals.
constexpr float kEps = 1e-3f;

using testsupport::ExpectNear;

// A camera object with the manager on it, a runtime at 30 frames a second.
class CameraManagerTest : public UnitTest {
protected:
    // The camera and its field of view are set before the manager is added, which takes both over.
    // 45.7 is not whole, so the manager's integer value shows how it is converted.
    CameraManagerTest() {
        engine::GameObject* go = engine::GameObject::Create("Main Camera");
        m_camera = go->AddComponent<engine::Camera>();
        m_camera->SetFieldOfView(45.7f);
        m_manager = go->AddComponent<CameraManager>();
    }

    // Manager and camera sit on one object, so the manager's transform is also the camera's.
    engine::Transform* Node() { return m_manager->transform(); }
    glm::vec3 CameraPos() { return Node()->position(); }
    // Where the camera looks, as a unit direction.
    glm::vec3 Forward() { return glm::normalize(Node()->TransformDirection(glm::vec3(0, 0, 1))); }
    // Null until the first shake adds the tween to the layer. It is looked up on each call because
    // a test may destroy it or a shake may create it.
    engine::TweenShake* Shake() {
        return m_manager->shakerLayer()->GetComponent<engine::TweenShake>();
    }
    // The standard unit for these tests. At yaw 90, pitch 30 and distance 4 the camera belongs at
    // (3.4641, 2, 0) from the look-at point; a smoothTime of 0 puts it there at once.
    Unit* Hero(float smoothTime) {
        Unit* hero = MakeUnit("Hero", {1, 0, 2});
        hero->cameraYaw = 90.0f;
        hero->cameraPitch = 30.0f;
        hero->cameraDis = 4.0f;
        hero->cameraSmoothTime = smoothTime;
        return hero;
    }

    engine::Camera* m_camera = nullptr;
    CameraManager* m_manager = nullptr;
};

TEST_F(CameraManagerTest, CreationTakesTheCameraAndPutsItUnderTheShakerLayer) {
    EXPECT_EQ(m_manager->currentCamera(), m_camera);
    EXPECT_EQ(m_manager->fov(), 45);  // truncated
    ASSERT_NE(m_manager->shakerLayer(), nullptr);
    EXPECT_EQ(m_manager->shakerLayer()->name(), "ShakerLayer");
    // The layer sits above the camera, so shaking it moves the picture without touching the
    // camera's own local pose.
    EXPECT_EQ(Node()->parent(), m_manager->shakerLayer()->transform());
    EXPECT_FALSE(m_manager->isDone());

    m_manager->SetFov(50);
    EXPECT_EQ(m_camera->fieldOfView(), 50.0f);
}

TEST_F(CameraManagerTest, ASnappingUnitPutsTheCameraAtItsYawPitchAndDistance) {
    Unit* hero = Hero(0.0f);
    // Attaching already places the camera; no frame has to run before the checks.
    m_manager->SetAttachUnit(hero);
    // Look-at: position + (0, height 2 × 0.5, 0); offset (cos30·4·sin90, sin30·4, ~0).
    const glm::vec3 lookAt(1, 1, 2);
    ExpectNear(m_manager->lookAtPos(), lookAt);
    ExpectNear(CameraPos(), lookAt + glm::vec3(3.4641f, 2.0f, 0.0f));
    ExpectNear(Forward(), glm::normalize(lookAt - CameraPos()));

    // It keeps following as the unit moves.
    hero->SetPosition({3, 0, -1});
    Frames(1);
    ExpectNear(CameraPos(), glm::vec3(3, 1, -1) + glm::vec3(3.4641f, 2.0f, 0.0f));
}

TEST_F(CameraManagerTest, PointSmoothingGlidesFromThePreviousPose) {
    Unit* hero = Hero(0.3f);
    // Selects smoothing of the position itself. With the flag off the manager turns the camera
    // round the unit, as the next test shows.
    m_manager->disableKeepDisMode = true;
    m_manager->SetAttachUnit(hero);
    const glm::vec3 target = glm::vec3(1, 1, 2) + glm::vec3(3.4641f, 2.0f, 0.0f);
    // Attaching moves it one frame's worth, not onto the target.
    const float first = glm::distance(CameraPos(), target);
    EXPECT_GT(first, 1.0f);
    float last = first;
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        const float now = glm::distance(CameraPos(), target);
        // The distance has to shrink on every frame, which also rules out overshooting the target.
        EXPECT_LT(now, last) << "frame " << i;
        last = now;
    }
    // Two seconds at 30 frames, several times the smoothing time of 0.3 s, so the camera has
    // settled to within 0.01.
    Frames(60);
    ExpectNear(CameraPos(), target, 0.01f);
    ExpectNear(Forward(), glm::normalize(glm::vec3(1, 1, 2) - CameraPos()), 0.01f);
}

TEST_F(CameraManagerTest, OrbitSmoothingTurnsRoundTheUnitAtItsDistance) {
    Unit* hero = Hero(0.0f);
    // The start pose is taken with no smoothing, so the orbit begins exactly at yaw 0; smoothing
    // is switched on only afterwards.
    hero->cameraYaw = 0.0f;
    m_manager->SetAttachUnit(hero);
    const glm::vec3 lookAt(1, 1, 2);
    ASSERT_NEAR(glm::distance(CameraPos(), lookAt), 4.0f, kEps);

    hero->cameraSmoothTime = 0.2f;
    hero->cameraYaw = 90.0f;
    bool moved = false;
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        // An orbit keeps the distance; point smoothing would cut across the arc.
        EXPECT_NEAR(glm::distance(CameraPos(), lookAt), 4.0f, 0.01f) << "frame " << i;
        // A camera that never moved would also pass the distance check. At yaw 0 its z offset is
        // 3.46 and at yaw 90 it is 0, so dropping below 3 proves that it turned.
        moved = moved || std::fabs(CameraPos().z - 2.0f) < 3.0f;
    }
    EXPECT_TRUE(moved);
    Frames(60);
    ExpectNear(CameraPos(), lookAt + MathTool::BuildPosByYawPitchDis(90.0f, 30.0f, 4.0f), 0.02f);

    // Across 0/360 it goes the short way: from 350 to 10 the yaw passes 0, never 180.
    hero->cameraSmoothTime = 0.0f;
    // Snaps to 350 first, again without smoothing, so that the glide to 10 starts from a known
    // angle.
    hero->cameraYaw = 350.0f;
    Frames(1);
    hero->cameraSmoothTime = 0.2f;
    hero->cameraYaw = 10.0f;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        // The z offset is 3.4641 times the cosine of the yaw: about 3.41 at 350 and at 10, but
        // -3.46 at 180, so the long way round would fail here.
        EXPECT_GT(CameraPos().z, lookAt.z) << "frame " << i;  // stays on the +z side
    }
    ExpectNear(CameraPos(), lookAt + MathTool::BuildPosByYawPitchDis(10.0f, 30.0f, 4.0f), 0.02f);
}

TEST_F(CameraManagerTest, ZoomFactorsScaleTheDistanceAndPitch) {
    Unit* hero = Hero(0.0f);
    m_manager->SetAttachUnit(hero);
    // A blend time of 0 applies the factors at once. The distance becomes 4 × 2 = 8 and the pitch
    // 30 × 0.5 = 15; the yaw is not scaled.
    m_manager->SetZoomFactors(2.0f, 0.5f, 0.0f);
    EXPECT_EQ(m_manager->zoomDisFactor(), 2.0f);
    EXPECT_EQ(m_manager->zoomPitchFactor(), 0.5f);
    Frames(1);
    ExpectNear(CameraPos(),
               glm::vec3(1, 1, 2) + MathTool::BuildPosByYawPitchDis(90.0f, 15.0f, 8.0f));
}

TEST_F(CameraManagerTest, ZoomBlendsOverRealTimeAndANewZoomStartsFromWhereItIs) {
    // No unit is attached: the zoom runs by itself, and its factors can be read without a camera
    // movement.
    m_manager->SetZoomFactors(3.0f, 0.0f, 1.0f);
    EXPECT_EQ(m_manager->zoomDisFactor(), 1.0f);  // first step at t = 0
    Frames(15);
    // After 15 of 30 frames the blend from 1 to 3 stands near 2 and the one from 1 to 0 near 0.5.
    // A frame changes them by 0.067 and 0.033, so the tolerances allow about two frames either
    // way.
    EXPECT_NEAR(m_manager->zoomDisFactor(), 2.0f, 0.15f);
    EXPECT_NEAR(m_manager->zoomPitchFactor(), 0.5f, 0.08f);
    const float mid = m_manager->zoomDisFactor();

    // The running blend stops; the new one starts at the current values.
    m_manager->SetZoomFactors(1.0f, 1.0f, 0.5f);
    // The first step of the new blend is at its time 0, so the value must not jump when the old
    // blend is cut off.
    EXPECT_EQ(m_manager->zoomDisFactor(), mid);
    // One second, twice the blend time. The factors must then be exactly 1, with no rounding left
    // over from blending.
    Frames(30);
    EXPECT_EQ(m_manager->zoomDisFactor(), 1.0f);
    EXPECT_EQ(m_manager->zoomPitchFactor(), 1.0f);
}

TEST_F(CameraManagerTest, ShakeAmplitudeIsCappedAndTheShakeEndsAtRest) {
    // An amplitude of zero or less is ignored, and the tween is not even created.
    m_manager->ShakeScreen(0.0f, 1.0f, 0.0f);
    m_manager->ShakeScreen(-2.0f, 1.0f, 0.0f);
    EXPECT_EQ(Shake(), nullptr);

    Unit* hero = Hero(0.0f);
    m_manager->SetAttachUnit(hero);
    const glm::quat pose = Node()->localRotation();
    // Amplitudes are scaled by 0.05, as 5 giving 0.25 shows in a later test. 30 would become 1.5
    // and is cut to 0.6.
    m_manager->ShakeScreen(30.0f, 0.5f, 0.0f);
    engine::TweenShake* shake = Shake();
    ASSERT_NE(shake, nullptr);
    ExpectNear(shake->amplitude, glm::vec3(0.6f));
    // The requested delay of 0 is raised to a small positive one.
    EXPECT_FLOAT_EQ(shake->delay(), 0.001f);
    EXPECT_TRUE(shake->ignoreTimeScale());

    // Meanwhile the unit turns: the camera moves but keeps its rotation while shaking.
    hero->cameraYaw = 60.0f;
    float largest = 0.0f;
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        const glm::vec3 offset = m_manager->shakerLayer()->transform()->localPosition();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_LE(std::fabs(offset[axis]), 0.6f + kEps);
            // Keeps the largest offset on any axis, to show afterwards that the layer really moved
            // and did not just stay within the cap.
            largest = std::max(largest, std::fabs(offset[axis]));
        }
        // The unit's new yaw would turn the camera, so an unchanged local rotation shows that
        // aiming is suspended during the shake.
        EXPECT_EQ(Node()->localRotation(), pose) << "frame " << i;
    }
    EXPECT_GT(largest, 0.05f);
    // With the ten frames above this makes a full second, well past the 0.5 s shake.
    Frames(20);
    EXPECT_FALSE(shake->enabled());
    ExpectNear(m_manager->shakerLayer()->transform()->localPosition(), glm::vec3(0.0f));
    // Once it is over the camera looks at the unit again.
    ExpectNear(Forward(), glm::normalize(m_manager->lookAtPos() - CameraPos()));
}

// Amplitude 4 gives the full 4 × 0.05 = 0.2 close by, three quarters of it at 11 and a quarter at
// 19.9. At 21 no tween is created.
TEST_F(CameraManagerTest, ShakeIn3DWeakensWithDistance) {
    struct Case {
        float distance;
        float amplitude;  // 0: no shake
    } const cases[] = {{5.0f, 0.2f}, {11.0f, 0.15f}, {19.9f, 0.05f}, {21.0f, 0.0f}};
    for (const Case& c : cases) {
        if (engine::TweenShake* old = Shake()) {
            // Removed at once and not at the end of the frame; otherwise the last row would find
            // the tween of the row before.
            engine::DestroyImmediate(old);
        }
        // The source is placed relative to the camera, so c.distance is the distance that the
        // manager measures.
        m_manager->ShakeScreen3D(4.0f, CameraPos() + glm::vec3(c.distance, 0, 0), 1.0f, 0.0f);
        engine::TweenShake* shake = Shake();
        if (c.amplitude == 0.0f) {
            EXPECT_EQ(shake, nullptr) << c.distance;
        } else {
            ASSERT_NE(shake, nullptr) << c.distance;
            EXPECT_NEAR(shake->amplitude.x, c.amplitude, kEps) << c.distance;
        }
    }
}

TEST_F(CameraManagerTest, AnAnimationEventShakesTheScreen) {
    engine::AnimationEvent event;
    event.functionName = "OnAnimationShakeScreen";
    // Amplitude and duration in one string, as an event carries them: 5 × 0.05 = 0.25, lasting 0.5
    // s.
    event.stringParameter = "5,0.5";
    // Sent by method name, so this also checks that the manager answers to the name the event
    // uses.
    m_manager->gameObject()->SendMessage(event.functionName, event);
    ASSERT_NE(Shake(), nullptr);
    EXPECT_NEAR(Shake()->amplitude.y, 0.25f, kEps);
    EXPECT_FLOAT_EQ(Shake()->duration(), 0.5f);
}

TEST_F(CameraManagerTest, ADestroyedUnitStopsTheFollowing) {
    Unit* hero = Hero(0.0f);
    m_manager->SetAttachUnit(hero);
    const glm::vec3 before = CameraPos();
    // The manager must let go of the unit when its object is gone. The camera then stays where it
    // was and does not jump to a default place.
    engine::Destroy(hero->gameObject());
    Frames(2);
    EXPECT_EQ(m_manager->attachUnit(), nullptr);
    ExpectNear(CameraPos(), before);
}

TEST_F(CameraManagerTest, ARiderIsFollowedOnItsMountAndComesBackAfterTheFixedAnchor) {
    Unit* rider = Hero(0.0f);
    // The horse has its own yaw, pitch and distance and stands away from the rider, so the look-at
    // point shows which of the two is followed. attachUnit keeps reporting the rider.
    Unit* horse = MakeUnit("Horse", {5, 0, 5});
    horse->cameraYaw = 0.0f;
    horse->cameraPitch = 0.0f;
    horse->cameraDis = 3.0f;
    rider->SetHorse(horse);
    m_manager->SetAttachUnit(rider);
    Frames(1);
    ExpectNear(m_manager->lookAtPos(), horse->position() + glm::vec3(0, 1, 0));
    EXPECT_EQ(m_manager->attachUnit(), rider);

    // Switches to the shared empty unit, a fixed point to look at that needs no unit in the scene.
    // The manager has to remember whom it followed before.
    m_manager->emptyUnitEnable = true;
    m_manager->emptyUnitPos = {-4, 0, 0};
    m_manager->emptyUnitDis = 2.0f;
    Frames(1);
    EXPECT_EQ(m_manager->attachUnit(), Unit::emptyUnit());
    ExpectNear(Unit::emptyUnit()->position(), glm::vec3(-4, 0, 0));

    m_manager->emptyUnitEnable = false;
    // With the fixed anchor off, this flag asks for the remembered unit to be attached again.
    m_manager->oriUnitUpdate = true;
    m_manager->oriUnitDis = 6.0f;
    Frames(1);
    // The rider, not its mount, is attached again.
    EXPECT_EQ(m_manager->attachUnit(), rider);
    // Dismounting tells the two apart: had the horse been remembered, the camera would stay with
    // it now.
    rider->SetHorse(nullptr);
    m_manager->oriUnitUpdate = false;
    Frames(1);
    EXPECT_EQ(m_manager->attachUnit(), rider);
    ExpectNear(m_manager->lookAtPos(), rider->position() + glm::vec3(0, 1, 0));
}

TEST_F(CameraManagerTest, PlayAnimationRefusals) {
    // There is no animator before InitializeFromAssetBundle, so the request is dropped and no name
    // is kept.
    m_manager->PlayAnimation("Intro", {}, false, true);
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "PlayAnimation failed: animator not initialize."));
    EXPECT_TRUE(m_manager->aniName().empty());

    // A null bundle is accepted: the animator is created without a bundle to load from, and it
    // stays disabled until something plays.
    m_manager->InitializeFromAssetBundle(nullptr);
    ASSERT_NE(m_manager->animator(), nullptr);
    EXPECT_FALSE(m_manager->animator()->enabled());

    std::vector<std::string> calls;
    // The last argument says whether a later animation may break this one, the one before it
    // whether it ignores the time scale.
    m_manager->PlayAnimation(
        "Intro", [&] { calls.push_back("intro"); }, false, false);
    EXPECT_EQ(m_manager->aniName(), "Intro");
    EXPECT_TRUE(m_manager->animator()->enabled());
    EXPECT_FALSE(m_manager->isDone());

    // Unbreakable: the second is refused and the first keeps its callback.
    m_manager->PlayAnimation(
        "Boss", [&] { calls.push_back("boss"); }, false, true);
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "PlayAnimation failed: current animation can't break: Intro"));
    // The message that a clip's end event would send. It finishes the animation, calls the
    // callback and disables the animator.
    m_manager->gameObject()->SendMessage("OnAnimationFinish");
    EXPECT_EQ(calls, std::vector<std::string>{"intro"});
    EXPECT_TRUE(m_manager->isDone());
    EXPECT_TRUE(m_manager->aniName().empty());
    EXPECT_FALSE(m_manager->animator()->enabled());

    // Breakable: the first callback is dropped, the second is called at the end.
    calls.clear();
    m_manager->PlayAnimation(
        "A", [&] { calls.push_back("a"); }, false, true);
    m_manager->PlayAnimation(
        "B", [&] { calls.push_back("b"); }, false, true);
    // An empty name ends the running animation in the regular way, so B's callback is called,
    // while A's was lost when B took over.
    m_manager->PlayAnimation("", {}, false, true);
    EXPECT_EQ(calls, std::vector<std::string>{"b"});
}

TEST_F(CameraManagerTest, ClearEndsTheAnimationWithoutItsCallbackAndAllowsANewOne) {
    m_manager->InitializeFromAssetBundle(nullptr);
    int calls = 0;
    // Made unbreakable on purpose: the later call can only succeed if Clear resets that too.
    m_manager->PlayAnimation(
        "Intro", [&] { ++calls; }, false, false);
    // These values are moved off their defaults first, so that each reset by Clear can be seen.
    m_manager->aniDisFactor = 3.0f;
    m_manager->emptyUnitEnable = true;
    m_manager->disableKeepDisMode = true;
    m_camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
    m_camera->SetNearClipPlane(2.0f);
    m_manager->SetFov(70);

    m_manager->Clear();
    EXPECT_TRUE(m_manager->isDone());
    EXPECT_TRUE(m_manager->aniName().empty());
    EXPECT_TRUE(m_manager->curAniCanBreak());
    EXPECT_EQ(m_manager->aniDisFactor, 1.0f);
    EXPECT_FALSE(m_manager->emptyUnitEnable);
    EXPECT_FALSE(m_manager->disableKeepDisMode);
    EXPECT_FALSE(m_manager->animator()->enabled());
    EXPECT_EQ(m_camera->clearFlags(), engine::CameraClearFlags::Skybox);
    EXPECT_EQ(m_camera->nearClipPlane(), 0.3f);
    EXPECT_EQ(m_camera->farClipPlane(), 1000.0f);
    // Clear resets the clipping planes and the clear flags, but the field of view stays as it was
    // set.
    EXPECT_EQ(m_manager->fov(), 70);

    // The cleared animation no longer blocks a new one, and its callback never comes.
    m_manager->PlayAnimation("Next", {}, false, true);
    EXPECT_EQ(m_manager->aniName(), "Next");
    // Ends "Next", which has no callback. A count of 0 shows that the one from "Intro" was not
    // left behind to be called here.
    m_manager->PlayAnimation("", {}, false, true);
    EXPECT_EQ(calls, 0);
}

TEST_F(CameraManagerTest, AnEndedAnimationLeavesTheCameraWhereTheClipPutIt) {
    Unit* hero = Hero(0.5f);
    m_manager->InitializeFromAssetBundle(nullptr);
    m_manager->SetAttachUnit(hero);
    // Two seconds let the smoothed camera settle at distance 4 before the animation takes over.
    Frames(60);
    m_manager->PlayAnimation("Intro", {}, false, true);
    // The clip moved the camera somewhere.
    Node()->SetLocalPosition({0, 10, 0});
    m_manager->PlayAnimation("", {}, false, true);
    // Moves the camera after the animation has ended; the next frame must ignore this and continue
    // from the pose held at the end.
    Node()->SetLocalPosition({9, 9, 9});
    Frames(1);
    // The pose at the end (9.27 from the look-at point) was put back before the orbit went
    // on from it toward 4; from (9, 9, 9) it would start 13.3 away.
    const float dis = glm::distance(CameraPos(), m_manager->lookAtPos());
    EXPECT_LT(dis, 9.27f);
    EXPECT_GT(dis, 8.0f);
}

// The camera bundle: the controller "SceneCamera" with a 1 s clip that widens the distance
// from 1 to 3 times and ends itself, a 0.5 s camera path and a template that is not one.
class CameraBundleTest : public CameraManagerTest {
protected:
    CameraBundleTest() {
        engine::BundleWriter writer;
        // The curves name fields of the manager, and the animator writes into them on the camera's
        // object. Keys are pairs of time and value, so the distance factor is 2 after 0.5 s and
        // the yaw factor is 90 throughout.
        EXPECT_TRUE(writer.AddText("zoom.anim", engine::AssetType::AnimationClip, R"({
            "length": 1, "events": [{"time": 1, "function": "OnAnimationFinish"}],
            "curves": [{"property": "aniDisFactor", "keys": [[0, 1], [1, 3]]},
                       {"property": "aniYawFactor", "keys": [[0, 90]]}]})"));
        // The default state has no clip, so enabling the animator moves nothing until the manager
        // asks for the state "Zoom".
        EXPECT_TRUE(
            writer.AddText("SceneCamera.controller", engine::AssetType::AnimatorController, R"({
            "layers": [{"name": "Base Layer", "defaultState": "Rest", "states": [
                {"name": "Rest"}, {"name": "Zoom", "clip": "zoom.anim"}]}]})"));
        std::string why;
        // The points are turned into a template that can be instantiated like a prefab. On failure
        // the result is empty and why holds the reason.
        const std::string path = engine::CameraPath::ToTemplate(R"({"points": [
            {"time": 0, "position": [0, 10, 0], "lookAt": [0, 0, 0.1], "fov": 30},
            {"time": 0.5, "position": [5, 10, 0], "lookAt": [5, 0, 0.1], "fov": 30}]})",
                                                                "IntroPath", &why);
        EXPECT_FALSE(path.empty()) << why;
        EXPECT_TRUE(writer.AddText("IntroPath.json", engine::AssetType::Template, path));
        // A valid template without a camera path in it, for the refusal that comes after the
        // prefab was found.
        EXPECT_TRUE(writer.AddText("Plain.json", engine::AssetType::Template,
                                   R"({"name": "Plain", "components": []})"));
        m_bundle =
            engine::AssetBundle::LoadFromMemory(writer.Finish(), "assets/camera/camera.unity3d");
        EXPECT_NE(m_bundle, nullptr);
    }
    // The time scale is static, so it is put back here; this also runs when an ASSERT leaves a
    // test early.
    ~CameraBundleTest() override { engine::Time::SetTimeScale(1.0f); }

    // Kept for the whole test, because the manager is only handed a plain pointer to it.
    std::shared_ptr<engine::AssetBundle> m_bundle;
};

// The animation factors are combined with the unit's own values: yaws add up, 0 + 90 = 90, and the
// distance is multiplied, 4 times aniDisFactor.
TEST_F(CameraBundleTest, ACameraAnimationDrivesTheFactorsOnRealTime) {
    Unit* hero = Hero(0.0f);
    hero->cameraYaw = 0.0f;
    m_manager->SetAttachUnit(hero);
    m_manager->InitializeFromAssetBundle(m_bundle.get());
    ASSERT_NE(m_manager->animator()->controller(), nullptr);
    EXPECT_EQ(m_manager->animator()->updateMode(), engine::AnimatorUpdateMode::UnscaledTime);

    // Scaled time: paused, the clip does not move.
    engine::Time::SetTimeScale(0.0f);
    // Does not ignore the time scale, so the animator goes to Normal mode and stands still at
    // scale 0 for all ten frames.
    m_manager->PlayAnimation("Zoom", {}, false, true);
    EXPECT_EQ(m_manager->animator()->updateMode(), engine::AnimatorUpdateMode::Normal);
    Frames(10);
    EXPECT_EQ(m_manager->aniDisFactor, 1.0f);

    // Ignoring the time scale it plays: half way the distance is doubled, the yaw turned.
    int ended = 0;
    // Replaces the paused run and starts from the beginning. The time scale is still 0, so any
    // progress comes from unscaled time.
    m_manager->PlayAnimation(
        "Zoom", [&] { ++ended; }, true, true);
    EXPECT_EQ(m_manager->animator()->updateMode(), engine::AnimatorUpdateMode::UnscaledTime);
    Frames(15);  // half a second
    EXPECT_NEAR(m_manager->aniDisFactor, 2.0f, 0.05f);
    EXPECT_EQ(m_manager->aniYawFactor, 90.0f);
    ExpectNear(CameraPos(),
               m_manager->lookAtPos() +
                   MathTool::BuildPosByYawPitchDis(90.0f, 30.0f, 4.0f * m_manager->aniDisFactor),
               0.01f);
    // The clip's end event finishes it: callback once, factors back.
    ASSERT_TRUE(FramesUntil(30, [&] { return ended > 0; }));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(m_manager->isDone());
    EXPECT_EQ(m_manager->aniDisFactor, 1.0f);
    EXPECT_EQ(m_manager->aniYawFactor, 0.0f);
    EXPECT_FALSE(m_manager->animator()->enabled());
}

TEST_F(CameraBundleTest, ACameraPathPlaysToItsEndAndLetsItsWaitersGo) {
    Unit* hero = Hero(0.0f);
    m_manager->SetAttachUnit(hero);
    m_manager->InitializeFromAssetBundle(m_bundle.get());
    // Taken before the path starts: someone already waiting must be released by the path that
    // begins afterwards.
    const std::shared_ptr<WaitForSignal> waiter = m_manager->aniSignal();
    std::vector<std::string> calls;
    m_manager->PlayCameraPath("IntroPath", [&] { calls.push_back("path"); });
    ASSERT_NE(m_manager->pathPlayer(), nullptr);
    EXPECT_EQ(m_manager->aniName(), "IntroPath");
    EXPECT_FALSE(waiter->isDone());
    // The first point of the path applies on starting, before any frame has run.
    EXPECT_EQ(m_camera->fieldOfView(), 30.0f);

    // The path holds the camera: no following, no camera animation.
    Frames(2);
    // The path runs at height 10, while following the unit would put the camera at 1 + 2 = 3.
    EXPECT_GT(CameraPos().y, 9.9f);
    m_manager->PlayAnimation("Zoom", {}, true, true);
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "PlayAnimation failed: path animator is runing."));

    // The path lasts 0.5 s, about 15 frames, so 30 is ample.
    ASSERT_TRUE(FramesUntil(30, [&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"path"});
    EXPECT_TRUE(waiter->isDone());
    EXPECT_TRUE(m_manager->aniName().empty());
    EXPECT_EQ(m_manager->pathPlayer(), nullptr);
    EXPECT_EQ(m_camera->fieldOfView(), 45.0f);  // the manager's own field of view
    // The end pose comes back once, then the camera follows the unit again.
    Frames(1);
    ExpectNear(CameraPos(), glm::vec3(1, 1, 2) + glm::vec3(3.4641f, 2.0f, 0.0f));
    Frames(1);
    EXPECT_EQ(engine::GameObject::Find("IntroPath(Clone)"), nullptr);  // the instance went
    // The later frames and the removal of the instance must not call it a second time.
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(CameraBundleTest, StoppingAPathLetsItsWaitersGoWithoutTheCallback) {
    m_manager->InitializeFromAssetBundle(m_bundle.get());
    m_manager->PlayCameraPath("", {});  // nothing running: nothing happens
    EXPECT_FALSE(m_manager->isDone());

    const std::shared_ptr<WaitForSignal> waiter = m_manager->aniSignal();
    int calls = 0;
    m_manager->PlayCameraPath("IntroPath", [&] { ++calls; });
    Frames(2);
    // An empty name stops the path early. Waiters are released as at a normal end, but the
    // callback is dropped, unlike with an animation ended in this way.
    m_manager->PlayCameraPath("", {});
    EXPECT_TRUE(waiter->isDone());
    EXPECT_TRUE(m_manager->aniName().empty());
    EXPECT_EQ(m_manager->pathPlayer(), nullptr);
    EXPECT_EQ(m_camera->fieldOfView(), 45.0f);
    // Runs past the time at which the path would have ended, in case its callback was still
    // pending.
    Frames(30);
    EXPECT_EQ(calls, 0);
}

// The manager has to notice by itself that the player is gone, and must then free the camera and
// the waiters just as if the path had been stopped.
TEST_F(CameraBundleTest, APathWhoseObjectGoesLetsItsWaitersGo) {
    m_manager->InitializeFromAssetBundle(m_bundle.get());
    int calls = 0;
    m_manager->PlayCameraPath("IntroPath", [&] { ++calls; });
    engine::Destroy(m_manager->pathPlayer()->gameObject());
    Frames(2);
    EXPECT_TRUE(m_manager->isDone());
    EXPECT_TRUE(m_manager->aniName().empty());
    EXPECT_EQ(m_camera->fieldOfView(), 45.0f);
    EXPECT_EQ(calls, 0);

    // And a manager that goes while its path plays takes the path with it.
    m_manager->PlayCameraPath("IntroPath", [&] { ++calls; });
    // The instance is an object of its own, so it would stay in the scene if the manager did not
    // remove it.
    engine::Destroy(m_manager->gameObject());
    Frames(30);
    EXPECT_EQ(engine::GameObject::Find("IntroPath(Clone)"), nullptr);
    EXPECT_EQ(calls, 0);
}

TEST_F(CameraBundleTest, CameraPathRefusals) {
    // Comes before the initialization, as the missing bundle is the first refusal to be checked.
    m_manager->PlayCameraPath("IntroPath", {});
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "PlayCameraPath failed: assetbundle not initialize."));
    m_manager->InitializeFromAssetBundle(m_bundle.get());
    m_manager->PlayCameraPath("Nope", {});
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "PlayCameraPath failed: prefab not existed: Nope"));
    m_manager->PlayCameraPath("Plain", {});
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "PlayCameraPath failed: prefab is not a camera path: Plain"));
    // Gives the rejected instance a frame to go, in case one was made to inspect it.
    Frames(1);
    EXPECT_EQ(engine::GameObject::Find("Plain(Clone)"), nullptr);
    EXPECT_EQ(m_manager->pathPlayer(), nullptr);
    EXPECT_FALSE(m_manager->isDone());

    // A path ends a camera animation that plays (its callback is called).
    int animationEnds = 0;
    m_manager->PlayAnimation(
        "Zoom", [&] { ++animationEnds; }, true, true);
    m_manager->PlayCameraPath("IntroPath", {});
    // The animation is finished and not just broken off: its callback runs before the path takes
    // the camera. A breaking animation would have dropped it.
    EXPECT_EQ(animationEnds, 1);
    EXPECT_EQ(m_manager->aniName(), "IntroPath");
}

// Scenery on layer 0 between the camera and the unit: a wall with a nested part (drawn, no
// collider), each with its own material and texture, and a post off to the side.
class SeeThroughTest : public CameraManagerTest {
protected:
    // With yaw and pitch 0 and distance 10 the camera stands at (0, 1, 10) and looks at (0, 1, 0),
    // so the wall at z = 5 is in between. The post at x = 6 is clear of that line.
    SeeThroughTest() {
        m_hero = Hero(0.0f);
        m_hero->SetPosition({0, 0, 0});
        m_hero->cameraYaw = 0.0f;
        m_hero->cameraPitch = 0.0f;
        m_hero->cameraDis = 10.0f;
        m_wall = Scenery("Wall", {0, 1, 5}, "brick");
        m_trim = Scenery("Trim", {0, 1.5f, 5}, "wood", false);
        // Keeps the world position. Without a collider the trim cannot be hit itself; it is
        // reached only as a child of the wall.
        m_trim->transform()->SetParent(m_wall->transform(), true);
        m_post = Scenery("Post", {6, 1, 5}, "stone");
        m_seeThrough = std::make_shared<engine::Material>("see-through", nullptr);
        m_manager->SetCloudTransMat(m_seeThrough);
        m_manager->SetAttachUnit(m_hero);
    }
    // Creates a drawn object whose material is named after it and whose texture has its own name,
    // so both can be recognised after a switch. With solid false it gets no collider.
    engine::GameObject* Scenery(const char* name, const glm::vec3& at, const char* texture,
                                bool solid = true) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->transform()->SetPosition(at);
        if (solid) {
            // Two units wide, so the wall covers x from -1 to 1 and the post from 5 to 7.
            go->AddComponent<engine::BoxCollider>()->SetSize({2, 2, 0.2f});
        }
        auto material = std::make_shared<engine::Material>(name, nullptr);
        material->SetMainTexture(std::make_shared<engine::Texture2D>(texture, 1, 1));
        go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
        return go;
    }
    // Meant for comparing identity: it reads the shared material, so asking does not create a
    // copy, and the pointer owns nothing.
    static engine::Material* MaterialOf(engine::GameObject* go) {
        return go->GetComponent<engine::Renderer>()->sharedMaterial().get();
    }

    Unit* m_hero = nullptr;
    engine::GameObject* m_wall = nullptr;
    engine::GameObject* m_trim = nullptr;
    engine::GameObject* m_post = nullptr;
    std::shared_ptr<engine::Material> m_seeThrough;
};

TEST_F(SeeThroughTest, SceneryInTheWayIsSeeThroughAndGetsEachRenderersOwnMaterialBack) {
    engine::Material* const wall = MaterialOf(m_wall);
    engine::Material* const trim = MaterialOf(m_trim);
    engine::Material* const post = MaterialOf(m_post);
    Frames(2);
    EXPECT_EQ(m_manager->cloudTransCount(), 0u);  // off until scripts switch it on

    m_manager->cloudTransEnable = true;
    Frames(1);
    // Counts the objects hit, not the renderers: wall and trim together make one.
    EXPECT_EQ(m_manager->cloudTransCount(), 1u);
    // The wall and the part nested in it are drawn with (own copies of) the see-through
    // material, each keeping its own texture; the post is not in the way.
    for (auto [go, texture] : {std::pair{m_wall, "brick"}, std::pair{m_trim, "wood"}}) {
        engine::Material* now = MaterialOf(go);
        EXPECT_NE(now, wall);
        EXPECT_NE(now, trim);
        ASSERT_NE(now->mainTexture(), nullptr);
        EXPECT_EQ(now->mainTexture()->name(), texture);
    }
    EXPECT_EQ(MaterialOf(m_post), post);
    Frames(3);  // still in the way: switched once only
    EXPECT_EQ(m_manager->cloudTransCount(), 1u);

    // The unit steps out from behind it: each renderer gets its own material back.
    m_hero->SetPosition({6, 0, 0});
    Frames(1);
    EXPECT_EQ(MaterialOf(m_wall), wall);
    EXPECT_EQ(MaterialOf(m_trim), trim);
    // Now the post stands between camera and unit, so it has taken the wall's place and the count
    // is again one.
    EXPECT_NE(MaterialOf(m_post), post);
    EXPECT_EQ(m_manager->cloudTransCount(), 1u);

    // Switching it off gives everything back.
    m_manager->cloudTransEnable = false;
    // The switch is looked at during a frame, so the materials come back with the next tick and
    // not at the assignment.
    Frames(1);
    EXPECT_EQ(MaterialOf(m_post), post);
    EXPECT_EQ(m_manager->cloudTransCount(), 0u);
}

TEST_F(SeeThroughTest, ADestroyedPartIsSkippedWhenTheRestIsRestored) {
    engine::Material* const wall = MaterialOf(m_wall);
    m_manager->cloudTransEnable = true;
    Frames(1);
    ASSERT_EQ(m_manager->cloudTransCount(), 1u);
    // Removed while its renderer is still noted for restoring. The next restore must pass over it
    // and still reach the wall.
    engine::Destroy(m_trim);
    Frames(1);
    m_hero->SetPosition({6, 0, 0});
    Frames(1);
    EXPECT_EQ(MaterialOf(m_wall), wall);
}

TEST_F(CameraManagerTest, ScriptsDriveTheCamera) {
    // Marks the singletons as ready before the script asks for CameraManager.instance.
    MonoSingletonHost::SetReady(true);
    // The binders have to be set before the first instance() call, which creates the Lua state
    // they fill.
    LuaManager::SetBinders(
        {&BindEngine, &BindEngineRender, &BindUtil, &BindScriptHost, &BindRender, &BindWorld});
    LuaManager* lua = LuaManager::instance();
    Hero(0.0f);
    // Sets values through the bindings and reads them back as one line of text. Ending "Intro"
    // with an empty name must call the Lua function once, as it does for a C++ callback.
    auto values = lua->DoString(R"(
        local cam = CameraManager.instance
        cam.attachUnit = GameObject.Find("Hero"):GetComponent("Unit")
        cam.fov = 40
        cam.shakerMaxDis = 30
        cam.disableKeepDisMode = true
        cam:ShakeScreen(2, 0.5, 0)
        cam:SetZoomFactors(1.5, 1, 0)
        cam:InitializeFromAssetBundle(nil)
        ended = 0
        cam:PlayAnimation("Intro", function() ended = ended + 1 end, true, true)
        local playing = cam.aniName
        cam:PlayAnimation("", nil, true, true)
        return table.concat({tostring(cam.attachUnit.cameraDis), tostring(cam.fov),
            tostring(cam.shakerMaxDis), tostring(cam.disableKeepDisMode), playing,
            tostring(ended), tostring(cam.isDone), tostring(cam.currentCamera ~= nil),
            tostring(cam.topCamera == nil), tostring(cam.cachedTransform ~= nil)}, " ")
    )",
                                "camera");
    ASSERT_TRUE(values && !values->empty());
    // 4 is the unit's camera distance read through attachUnit, 40 and 30 are the values just set,
    // and the 1 counts the callback.
    EXPECT_EQ(values->front().text, "4 40 30 true Intro 1 true true true true");
    EXPECT_EQ(m_manager->zoomDisFactor(), 1.5f);
    ASSERT_NE(Shake(), nullptr);
    // The script's amplitude of 2 is scaled as in C++: 2 × 0.05 = 0.1.
    EXPECT_NEAR(Shake()->amplitude.x, 0.1f, kEps);
    MonoSingletonHost::SetReady(false);
}

}  // namespace
}  // namespace worldtest
