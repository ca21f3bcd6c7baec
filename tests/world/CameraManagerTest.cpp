#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "engine/anim/AnimationClip.h"
#include "engine/lua/EngineLua.h"
#include "engine/lua/EngineRenderLua.h"
#include "engine/render/Camera.h"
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

constexpr float kEps = 1e-3f;

using testsupport::ExpectNear;

// A camera object with the manager on it, a runtime at 30 frames a second.
class CameraManagerTest : public UnitTest {
protected:
    CameraManagerTest() {
        engine::GameObject* go = engine::GameObject::Create("Main Camera");
        m_camera = go->AddComponent<engine::Camera>();
        m_camera->SetFieldOfView(45.7f);
        m_manager = go->AddComponent<CameraManager>();
    }

    engine::Transform* Node() { return m_manager->transform(); }
    glm::vec3 CameraPos() { return Node()->position(); }
    // Where the camera looks, as a unit direction.
    glm::vec3 Forward() { return glm::normalize(Node()->TransformDirection(glm::vec3(0, 0, 1))); }
    engine::TweenShake* Shake() {
        return m_manager->shakerLayer()->GetComponent<engine::TweenShake>();
    }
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
    EXPECT_EQ(Node()->parent(), m_manager->shakerLayer()->transform());
    EXPECT_FALSE(m_manager->isDone());

    m_manager->SetFov(50);
    EXPECT_EQ(m_camera->fieldOfView(), 50.0f);
}

TEST_F(CameraManagerTest, ASnappingUnitPutsTheCameraAtItsYawPitchAndDistance) {
    Unit* hero = Hero(0.0f);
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
        EXPECT_LT(now, last) << "frame " << i;
        last = now;
    }
    Frames(60);
    ExpectNear(CameraPos(), target, 0.01f);
    ExpectNear(Forward(), glm::normalize(glm::vec3(1, 1, 2) - CameraPos()), 0.01f);
}

TEST_F(CameraManagerTest, OrbitSmoothingTurnsRoundTheUnitAtItsDistance) {
    Unit* hero = Hero(0.0f);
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
        moved = moved || std::fabs(CameraPos().z - 2.0f) < 3.0f;
    }
    EXPECT_TRUE(moved);
    Frames(60);
    ExpectNear(CameraPos(), lookAt + MathTool::BuildPosByYawPitchDis(90.0f, 30.0f, 4.0f), 0.02f);

    // Across 0/360 it goes the short way: from 350 to 10 the yaw passes 0, never 180.
    hero->cameraSmoothTime = 0.0f;
    hero->cameraYaw = 350.0f;
    Frames(1);
    hero->cameraSmoothTime = 0.2f;
    hero->cameraYaw = 10.0f;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        EXPECT_GT(CameraPos().z, lookAt.z) << "frame " << i;  // stays on the +z side
    }
    ExpectNear(CameraPos(), lookAt + MathTool::BuildPosByYawPitchDis(10.0f, 30.0f, 4.0f), 0.02f);
}

TEST_F(CameraManagerTest, ZoomFactorsScaleTheDistanceAndPitch) {
    Unit* hero = Hero(0.0f);
    m_manager->SetAttachUnit(hero);
    m_manager->SetZoomFactors(2.0f, 0.5f, 0.0f);
    EXPECT_EQ(m_manager->zoomDisFactor(), 2.0f);
    EXPECT_EQ(m_manager->zoomPitchFactor(), 0.5f);
    Frames(1);
    ExpectNear(CameraPos(),
               glm::vec3(1, 1, 2) + MathTool::BuildPosByYawPitchDis(90.0f, 15.0f, 8.0f));
}

TEST_F(CameraManagerTest, ZoomBlendsOverRealTimeAndANewZoomStartsFromWhereItIs) {
    m_manager->SetZoomFactors(3.0f, 0.0f, 1.0f);
    EXPECT_EQ(m_manager->zoomDisFactor(), 1.0f);  // first step at t = 0
    Frames(15);
    EXPECT_NEAR(m_manager->zoomDisFactor(), 2.0f, 0.15f);
    EXPECT_NEAR(m_manager->zoomPitchFactor(), 0.5f, 0.08f);
    const float mid = m_manager->zoomDisFactor();

    // The running blend stops; the new one starts at the current values.
    m_manager->SetZoomFactors(1.0f, 1.0f, 0.5f);
    EXPECT_EQ(m_manager->zoomDisFactor(), mid);
    Frames(30);
    EXPECT_EQ(m_manager->zoomDisFactor(), 1.0f);
    EXPECT_EQ(m_manager->zoomPitchFactor(), 1.0f);
}

TEST_F(CameraManagerTest, ShakeAmplitudeIsCappedAndTheShakeEndsAtRest) {
    m_manager->ShakeScreen(0.0f, 1.0f, 0.0f);
    m_manager->ShakeScreen(-2.0f, 1.0f, 0.0f);
    EXPECT_EQ(Shake(), nullptr);

    Unit* hero = Hero(0.0f);
    m_manager->SetAttachUnit(hero);
    const glm::quat pose = Node()->localRotation();
    m_manager->ShakeScreen(30.0f, 0.5f, 0.0f);
    engine::TweenShake* shake = Shake();
    ASSERT_NE(shake, nullptr);
    ExpectNear(shake->amplitude, glm::vec3(0.6f));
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
            largest = std::max(largest, std::fabs(offset[axis]));
        }
        EXPECT_EQ(Node()->localRotation(), pose) << "frame " << i;
    }
    EXPECT_GT(largest, 0.05f);
    Frames(20);
    EXPECT_FALSE(shake->enabled());
    ExpectNear(m_manager->shakerLayer()->transform()->localPosition(), glm::vec3(0.0f));
    // Once it is over the camera looks at the unit again.
    ExpectNear(Forward(), glm::normalize(m_manager->lookAtPos() - CameraPos()));
}

TEST_F(CameraManagerTest, ShakeIn3DWeakensWithDistance) {
    struct Case {
        float distance;
        float amplitude;  // 0: no shake
    } const cases[] = {{5.0f, 0.2f}, {11.0f, 0.15f}, {19.9f, 0.05f}, {21.0f, 0.0f}};
    for (const Case& c : cases) {
        if (engine::TweenShake* old = Shake()) {
            engine::DestroyImmediate(old);
        }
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
    event.stringParameter = "5,0.5";
    m_manager->gameObject()->SendMessage(event.functionName, event);
    ASSERT_NE(Shake(), nullptr);
    EXPECT_NEAR(Shake()->amplitude.y, 0.25f, kEps);
    EXPECT_FLOAT_EQ(Shake()->duration(), 0.5f);
}

TEST_F(CameraManagerTest, ADestroyedUnitStopsTheFollowing) {
    Unit* hero = Hero(0.0f);
    m_manager->SetAttachUnit(hero);
    const glm::vec3 before = CameraPos();
    engine::Destroy(hero->gameObject());
    Frames(2);
    EXPECT_EQ(m_manager->attachUnit(), nullptr);
    ExpectNear(CameraPos(), before);
}

TEST_F(CameraManagerTest, ARiderIsFollowedOnItsMountAndComesBackAfterTheFixedAnchor) {
    Unit* rider = Hero(0.0f);
    Unit* horse = MakeUnit("Horse", {5, 0, 5});
    horse->cameraYaw = 0.0f;
    horse->cameraPitch = 0.0f;
    horse->cameraDis = 3.0f;
    rider->SetHorse(horse);
    m_manager->SetAttachUnit(rider);
    Frames(1);
    ExpectNear(m_manager->lookAtPos(), horse->position() + glm::vec3(0, 1, 0));
    EXPECT_EQ(m_manager->attachUnit(), rider);

    m_manager->emptyUnitEnable = true;
    m_manager->emptyUnitPos = {-4, 0, 0};
    m_manager->emptyUnitDis = 2.0f;
    Frames(1);
    EXPECT_EQ(m_manager->attachUnit(), Unit::emptyUnit());
    ExpectNear(Unit::emptyUnit()->position(), glm::vec3(-4, 0, 0));

    m_manager->emptyUnitEnable = false;
    m_manager->oriUnitUpdate = true;
    m_manager->oriUnitDis = 6.0f;
    Frames(1);
    // The rider, not its mount, is attached again.
    EXPECT_EQ(m_manager->attachUnit(), rider);
    rider->SetHorse(nullptr);
    m_manager->oriUnitUpdate = false;
    Frames(1);
    EXPECT_EQ(m_manager->attachUnit(), rider);
    ExpectNear(m_manager->lookAtPos(), rider->position() + glm::vec3(0, 1, 0));
}

TEST_F(CameraManagerTest, PlayAnimationRefusals) {
    m_manager->PlayAnimation("Intro", {}, false, true);
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning, "PlayAnimation failed: animator not initialize."));
    EXPECT_TRUE(m_manager->aniName().empty());

    m_manager->InitializeFromAssetBundle(nullptr);
    ASSERT_NE(m_manager->animator(), nullptr);
    EXPECT_FALSE(m_manager->animator()->enabled());

    std::vector<std::string> calls;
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
    m_manager->PlayAnimation("", {}, false, true);
    EXPECT_EQ(calls, std::vector<std::string>{"b"});
}

TEST_F(CameraManagerTest, ClearEndsTheAnimationWithoutItsCallbackAndAllowsANewOne) {
    m_manager->InitializeFromAssetBundle(nullptr);
    int calls = 0;
    m_manager->PlayAnimation(
        "Intro", [&] { ++calls; }, false, false);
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
    EXPECT_EQ(m_manager->fov(), 70);

    // The cleared animation no longer blocks a new one, and its callback never comes.
    m_manager->PlayAnimation("Next", {}, false, true);
    EXPECT_EQ(m_manager->aniName(), "Next");
    m_manager->PlayAnimation("", {}, false, true);
    EXPECT_EQ(calls, 0);
}

TEST_F(CameraManagerTest, AnEndedAnimationLeavesTheCameraWhereTheClipPutIt) {
    Unit* hero = Hero(0.5f);
    m_manager->InitializeFromAssetBundle(nullptr);
    m_manager->SetAttachUnit(hero);
    Frames(60);
    m_manager->PlayAnimation("Intro", {}, false, true);
    // The clip moved the camera somewhere.
    Node()->SetLocalPosition({0, 10, 0});
    m_manager->PlayAnimation("", {}, false, true);
    Node()->SetLocalPosition({9, 9, 9});
    Frames(1);
    // The pose at the end (9.27 from the look-at point) was put back before the orbit went
    // on from it toward 4; from (9, 9, 9) it would start 13.3 away.
    const float dis = glm::distance(CameraPos(), m_manager->lookAtPos());
    EXPECT_LT(dis, 9.27f);
    EXPECT_GT(dis, 8.0f);
}

TEST_F(CameraManagerTest, CameraPathRefusals) {
    m_manager->PlayCameraPath("Intro", {});
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "PlayCameraPath failed: assetbundle not initialize."));
}

TEST_F(CameraManagerTest, ScriptsDriveTheCamera) {
    MonoSingletonHost::SetReady(true);
    LuaManager::SetBinders(
        {&BindEngine, &BindEngineRender, &BindUtil, &BindScriptHost, &BindRender, &BindWorld});
    LuaManager* lua = LuaManager::instance();
    Hero(0.0f);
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
    EXPECT_EQ(values->front().text, "4 40 30 true Intro 1 true true true true");
    EXPECT_EQ(m_manager->zoomDisFactor(), 1.5f);
    ASSERT_NE(Shake(), nullptr);
    EXPECT_NEAR(Shake()->amplitude.x, 0.1f, kEps);
    MonoSingletonHost::SetReady(false);
}

}  // namespace
}  // namespace worldtest
