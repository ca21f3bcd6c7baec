/*
 * Checks that a unit reports itself in the shadow map only while an enabled shadow pass covers its
 * layer, with one unit on the player's layer and one on the units' layer.
 */
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/scene/GameObject.h"

#include "UnitFixture.h"
#include "render/Layer.h"
#include "render/WPShadow.h"

namespace worldtest {
namespace {

using UnitShadowMapTest = UnitTest;

TEST_F(UnitShadowMapTest, AUnitIsInTheShadowMapWhileThePassCoversItsLayer) {
    engine::GameObject* eye = engine::GameObject::Create("Main Camera");
    eye->SetTag("MainCamera");
    eye->AddComponent<engine::Camera>();
    engine::GameObject* sun = engine::GameObject::Create("Sun");
    sun->AddComponent<engine::Light>();
    auto* shadow = sun->AddComponent<WPShadow>();
    shadow->shadowMapShader = engine::Shader::Find("Hidden/WPShadowMap");
    WPShadowSetting player = WPShadowSetting::DefaultMid();  // the player's layer only
    // Equal entries make the result independent of which one the pass picks.
    shadow->androidSetting = {player, player, player};
    Unit* hero = MakeUnit("Hero", {0, 0, 0}, true);
    Unit* monster = MakeUnit("Monster", {2, 0, 0}, true);
    hero->gameObject()->SetLayer(Layer::sPlayer);
    monster->gameObject()->SetLayer(Layer::sUnit);
    Frames(1);
    EXPECT_TRUE(hero->inShadowMapLayers());
    EXPECT_FALSE(monster->inShadowMapLayers()) << "its layer casts no shadow into the map";

    // No frame follows, so the unit's answer must change at once and not at its next update.
    shadow->SetEnabled(false);
    EXPECT_FALSE(hero->inShadowMapLayers()) << "the pass is off: units keep their own shadows";
}

}  // namespace
}  // namespace worldtest
