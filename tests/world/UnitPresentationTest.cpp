/*
 * Checks how a Unit is shown: the kind of shadow it gets, the layer of its nodes, where effects
 * attach, where it lands on the screen, whether a camera sees it and what becomes of its mesh. The
 * fixture builds a hero whose root carries the capsule and whose child carries the skinned body,
 * along with a main camera and the blob template. Shadow and visibility are worked out during a
 * frame, so those tests change a setting, run Frames and then look. Layers, effects and screen
 * positions are read straight after the call.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/app/QualitySettings.h"
#include "engine/collision/Colliders.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "UnitFixture.h"
#include "render/Layer.h"
#include "render/WPShadow.h"
#include "util/MonoSingleton.h"
#include "util/ScreenTool.h"
#include "world/EffectManager.h"

namespace worldtest {
namespace {

// A unit with its skinned body on a child (as models come), a blob template and a camera
// 10 behind the unit looking at its middle.
class UnitPresentationTest : public UnitTest {
protected:
    UnitPresentationTest() {
        MonoSingletonHost::SetReady(true);
        std::string error;
        // Must be registered before a unit's first frame, which is when its blob is made from this
        // template.
        engine::Resources::AddTemplate(
            "simpleShadow", engine::Template::Parse(R"({"name": "blob", "components": []})",
                                                    "simpleShadow", &error));
        engine::GameObject* eye = engine::GameObject::Create("Main Camera");
        eye->SetTag("MainCamera");
        m_camera = eye->AddComponent<engine::Camera>();
        // The body is 2 high, so a camera at height 1 looks level at its middle.
        eye->transform()->SetPosition({0, 1, -10});
        eye->transform()->LookAt({0, 1, 0});
        m_hero = MakeHero("Hero", {0, 0, 0});
    }

    // The Unit is added last, to an object that already has its capsule and its body. The
    // capsule's centre is off the axis on purpose for the checks: a blob placed at the unit's
    // origin would not match it.
    Unit* MakeHero(const std::string& name, const glm::vec3& at) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->transform()->SetPosition(at);
        auto* capsule = go->AddComponent<engine::CapsuleCollider>();
        capsule->SetRadius(0.3f);
        capsule->SetHeight(2.0f);
        capsule->SetCenter({0.1f, 1.0f, 0.2f});
        engine::GameObject* body = engine::GameObject::Create("Body");
        body->transform()->SetParent(go->transform(), false);
        auto* skin = body->AddComponent<engine::SkinnedMeshRenderer>();
        // This pointer goes when the function returns, which leaves the renderer to keep the mesh
        // alive.
        auto mesh = std::make_shared<engine::Mesh>("dynamic");
        mesh->SetVertices({{-0.3f, 0, 0}, {0.3f, 0, 0}, {0, 2, 0}});
        skin->SetSharedMesh(mesh);
        return go->AddComponent<Unit>();
    }
    // The cast is unchecked. It holds because MakeHero gives a unit no other kind of renderer.
    engine::SkinnedMeshRenderer* Skin(Unit* unit) {
        return static_cast<engine::SkinnedMeshRenderer*>(unit->smRender());
    }
    void AddRealLight(bool enabled) {
        engine::GameObject* sun = engine::GameObject::Create("Sun");
        sun->SetTag("RealLight");
        sun->AddComponent<engine::Light>()->SetEnabled(enabled);
    }

    engine::Camera* m_camera = nullptr;
    Unit* m_hero = nullptr;
};

TEST_F(UnitPresentationTest, ABlobShadowSitsUnderTheBodyAtTheSizeOfItsBounds) {
    m_hero->SetScale(2.0f);
    Frames(1);
    engine::Transform* blob = m_hero->shadowTrans();
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->gameObject()->name(), "simpleShadow");
    EXPECT_EQ(blob->parent(), m_hero->transform());
    EXPECT_EQ(blob->gameObject()->layer(), Layer::sUnit);
    // The capsule's centre in x and z, but 0.01 above the unit's feet in place of the centre's
    // height.
    EXPECT_EQ(blob->localPosition(), glm::vec3(0.1f, 0.01f, 0.2f));
    // The width is twice the radius of 0.3 and the height is the capsule's 2. Under a parent of
    // scale 2 the blob is 1.2 wide in the world; writing the scaled size here would double it
    // twice.
    EXPECT_EQ(blob->localScale(), glm::vec3(0.6f, 2.0f, 0.6f)) << "unscaled: the parent scales";
    EXPECT_FALSE(Skin(m_hero)->castShadows());
    Frames(3);
    EXPECT_EQ(m_hero->shadowTrans(), blob) << "made once";
    // Without real-time shadows (no light tagged "RealLight") a real-time unit keeps its blob.
    m_hero->SetShadowType(Unit::ShadowType::RealTime);
    Frames(1);
    EXPECT_EQ(m_hero->shadowTrans(), blob);
    EXPECT_FALSE(Unit::realShadow());
    // Looking for the light without finding it leaves an object of this name in the scene. The
    // table test below clears it away between its cases.
    EXPECT_NE(engine::GameObject::Find("no_real_light"), nullptr);
}

TEST_F(UnitPresentationTest, TheShadowModeFollowsTheUnitsSettingsAndTheRealLight) {
    // One row of settings and the shadow expected from them. Type 0 is none, 1 the blob and 2
    // real-time.
    struct Case {
        const char* what;
        int32_t type;
        bool enable;
        int light;  // the light tagged "RealLight": 0 none, 1 on, -1 off
        // In order: the switch shared by all units, whether this unit is tagged as the player,
        // whether it hangs under another object, and whether the quality settings allow shadows.
        bool realShadow, player, parented, quality;
        bool blob, casts;
    };
    // Real-time casting needs an enabled light, a quality with shadows, and either the shared
    // switch or the player's tag. If one of these is missing the unit falls back to the blob. No
    // row expects a blob and casting together.
    const Case cases[] = {
        {"blob by default", 1, true, 0, true, false, false, true, true, false},
        {"none", 0, true, 1, true, false, false, true, false, false},
        {"disabled", 1, false, 1, true, false, false, true, false, false},
        {"real-time", 2, true, 1, true, false, false, true, false, true},
        {"real-time, no light", 2, true, 0, true, false, false, true, true, false},
        {"real-time, light off", 2, true, -1, true, false, false, true, true, false},
        {"real-time, quality without shadows", 2, true, 1, true, false, false, false, true, false},
        {"real-time off but on for the player", 2, true, 1, false, true, false, true, false, true},
        {"real-time off, not the player", 2, true, 1, false, false, false, true, true, false},
        {"a rider", 1, true, 0, true, false, true, true, false, false},
    };
    engine::Destroy(m_hero->gameObject());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything in the row is in place before the unit's first frame, so its first decision
        // already sees the full set.
        if (c.light != 0) {
            AddRealLight(c.light > 0);
        }
        Unit::SetRealShadow(c.realShadow);
        engine::QualitySettings::SetShadows(c.quality ? 2 : 0);
        Unit* unit = MakeHero("Case", {3, 0, 0});
        unit->SetShadowType(c.type);
        unit->SetShadowEnable(c.enable);
        if (c.player) {
            unit->gameObject()->SetTag("Player");
        }
        engine::GameObject* mount = nullptr;
        if (c.parented) {
            mount = engine::GameObject::Create("Mount");
            unit->transform()->SetParent(mount->transform(), true);
        }
        Frames(1);
        EXPECT_EQ(unit->shadowTrans() != nullptr, c.blob);
        EXPECT_EQ(Skin(unit)->castShadows(), c.casts);
        // Removed at once rather than at the end of a frame, so that the next case does not find
        // this one's light or marker. Names a case did not use are skipped.
        for (const char* name : {"Case", "Mount", "Sun", "no_real_light"}) {
            if (engine::GameObject* go = engine::GameObject::Find(name)) {
                engine::DestroyImmediate(go);
            }
        }
    }
}

TEST_F(UnitPresentationTest, TheBlobGoesWhenTheModeChangesAwayFromIt) {
    Frames(1);
    // A handle reads as null once its object has gone, where a plain pointer would be left
    // dangling.
    engine::Handle<engine::Transform> blob(m_hero->shadowTrans());
    ASSERT_NE(blob.Get(), nullptr);
    m_hero->SetShadowType(Unit::ShadowType::None);
    Frames(1);
    EXPECT_EQ(m_hero->shadowTrans(), nullptr);
    EXPECT_EQ(blob.Get(), nullptr);
    m_hero->SetShadowType(Unit::ShadowType::Static);
    Frames(1);
    EXPECT_NE(m_hero->shadowTrans(), nullptr) << "made again";
}

TEST_F(UnitPresentationTest, UnitsOnTheShadowPassesLayersCastThereInsteadOfABlob) {
    engine::GameObject* sun = engine::GameObject::Create("Sun");
    sun->AddComponent<engine::Light>();
    auto* pass = sun->AddComponent<WPShadow>();
    pass->shadowMapShader = engine::Shader::Find("Hidden/WPShadowMap");
    const WPShadowSetting playerOnly = WPShadowSetting::DefaultMid();
    // All three entries are the same, so the outcome does not depend on which one the pass picks.
    pass->androidSetting = {playerOnly, playerOnly, playerOnly};
    Unit* monster = MakeHero("Monster", {2, 0, 0});
    m_hero->SetLayer(Layer::sPlayer);
    Frames(2);
    ASSERT_TRUE(m_hero->inShadowMapLayers());
    // The pass already draws this unit's shadow. A blob or the renderer's own casting would give
    // it a second one.
    EXPECT_EQ(m_hero->shadowTrans(), nullptr);
    EXPECT_FALSE(Skin(m_hero)->castShadows());
    EXPECT_NE(monster->shadowTrans(), nullptr) << "the pass does not cover the units' layer";

    pass->SetEnabled(false);
    Frames(1);
    EXPECT_NE(m_hero->shadowTrans(), nullptr) << "the pass is off: the unit has its own again";
}

TEST_F(UnitPresentationTest, TheLayerGoesToTheWholeUnit) {
    EXPECT_EQ(m_hero->layer(), Layer::sUnit);
    m_hero->SetLayer(Layer::sPlayer);
    EXPECT_EQ(m_hero->gameObject()->layer(), Layer::sPlayer);
    EXPECT_EQ(Skin(m_hero)->gameObject()->layer(), Layer::sPlayer) << "untagged nodes too";
}

TEST_F(UnitPresentationTest, EffectsSitOnTheBodyInWorldUnitsAndOnTheUnitsLayer) {
    m_hero->SetScale(2.0f);
    m_hero->SetFixHeight(1.0f);
    m_hero->SetLayer(Layer::sFightUnit);
    engine::GameObject* bone = engine::GameObject::Create("Bip001 Spine");
    bone->transform()->SetParent(Skin(m_hero)->transform(), false);
    // The offset belongs to the bone, so an effect hung on it is expected at local zero and not at
    // 0.7.
    bone->transform()->SetLocalPosition({0, 0.7f, 0});
    struct Case {
        const char* bone;
        engine::Transform* parent;
        glm::vec3 local;
    };
    // Height 2 × 2 + 1 = 5 in the world, 2.5 under a node of scale 2.
    const Case cases[] = {
        {"head", m_hero->transform(), {0, 2.5f, 0}},
        {"head_top", m_hero->transform(), {0, 2.5f, 0}},
        {"body", m_hero->transform(), {0, 1.25f, 0}},
        {"foot", m_hero->transform(), {0, 0, 0}},
        {"Bip001 Spine", bone->transform(), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the checks are the same for each bone.
        SCOPED_TRACE(c.bone);
        engine::Transform* fx = m_hero->PlayEffect("spark", c.bone);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->parent(), c.parent);
        EXPECT_EQ(fx->localPosition(), c.local);
        EXPECT_EQ(fx->gameObject()->layer(), Layer::sFightUnit);
    }
    // No bone: beside the unit, at its place, not following it.
    m_hero->SetPosition({1, 0, 2});
    engine::Transform* beside = m_hero->PlayEffect("spark", "");
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(beside->parent(), nullptr);
    EXPECT_EQ(beside->position(), glm::vec3(1, 0, 2));
}

TEST_F(UnitPresentationTest, TheScreenPositionIsCentredAndFollowsTheUnit) {
    // The camera looks at the unit's middle: pivot 0.5 is the screen centre.
    const glm::vec2 middle = m_hero->GetScreenPos(0.5f);
    EXPECT_NEAR(middle.x, 0.0f, 0.01f);
    EXPECT_NEAR(middle.y, 0.0f, 0.01f);
    const glm::vec2 feet = m_hero->GetScreenPos(0.0f);
    const glm::vec2 head = m_hero->GetScreenPos(1.0f);
    // Pivot 0 is the feet and 1 the head. Both are equally far from the centre the camera looks
    // at, so their heights on the screen mirror each other.
    EXPECT_NEAR(feet.y, -head.y, 0.01f);
    EXPECT_GT(head.y, 0.0f);
    // A unit to the camera's right shows right of the centre.
    m_hero->SetPosition({2, 0, 0});
    EXPECT_GT(m_hero->GetScreenPos(0.5f).x, 1.0f);
    // A rider is placed by its mount: where the mount has carried it.
    Unit* mount = MakeHero("Mount", {2, 0, 0});
    m_hero->SetHorse(mount);
    // The mount goes from x = 2 to -2, so a result left of the centre cannot come from the place
    // where the rider got on. No frame runs in between, so the answer may not wait for one.
    mount->SetPosition({-2, 0, 0});
    EXPECT_LT(m_hero->GetScreenPos(0.5f).x, -1.0f);
}

TEST_F(UnitPresentationTest, AUnitIsVisibleWhileACameraThatDrawsItsLayerSeesIt) {
    Frames(1);
    EXPECT_TRUE(m_hero->isVisible());
    // The camera stands at z = -10 and looks toward positive z.
    m_hero->SetPosition({0, 0, -20});  // behind the camera
    Frames(1);
    EXPECT_FALSE(m_hero->isVisible());
    m_hero->SetPosition({0, 0, 0});
    // The unit is back in view, so only the layer mask can hide it now.
    m_camera->SetCullingMask(Layer::mkDefault);
    Frames(1);
    EXPECT_FALSE(m_hero->isVisible()) << "the camera does not draw the units' layer";
    m_camera->SetCullingMask(Layer::mkUnit);
    Frames(1);
    EXPECT_TRUE(m_hero->isVisible());
}

TEST_F(UnitPresentationTest, AMeshCombinedForTheUnitGoesWithIt) {
    // A weak pointer does not keep the mesh alive, so it shows whether the unit's removal released
    // the last owner.
    std::weak_ptr<engine::Mesh> combined = Skin(m_hero)->sharedMesh();
    Unit* other = MakeHero("Other", {1, 0, 0});
    auto shared = std::make_shared<engine::Mesh>("hero_body");
    Skin(other)->SetSharedMesh(shared);
    engine::Handle<engine::SkinnedMeshRenderer> kept(Skin(other));
    engine::Destroy(m_hero->gameObject());
    engine::Destroy(other->gameObject());
    Frames(1);
    EXPECT_TRUE(combined.expired());
    // The one owner left is this test's own pointer.
    EXPECT_EQ(shared.use_count(), 1) << "a shared mesh is let go, never changed";
    EXPECT_EQ(shared->name(), "hero_body");
}

}  // namespace
}  // namespace worldtest
