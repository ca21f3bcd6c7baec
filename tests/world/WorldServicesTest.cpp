/*
 * Exercises the audio and effect managers against small asset bundles built in memory. The fixture
 * puts both components on one object, and a log capture counts the warnings and errors they raise.
 * The audio tests check an ordered list of bundles that is asked by asset path, the effect tests a
 * registry keyed by short name that refuses duplicates. Two tests destroy a bundle that is still
 * registered, to pin what a lookup gives afterwards.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"

#include "tests/support/LogCapture.h"
#include "world/AudioManager.h"
#include "world/EffectManager.h"

using engine::AssetBundle;
using engine::AssetType;

namespace {

// The assets share one small JSON text, since the tests look at names and not at content. The
// EXPECT checks record a failure without stopping, so a null bundle can still reach the caller.
// The caller owns the result; the managers get a raw pointer to it.
std::unique_ptr<AssetBundle> MakeBundle(const std::string& name,
                                        const std::vector<std::string>& assets) {
    engine::BundleWriter writer;
    for (const std::string& asset : assets) {
        EXPECT_TRUE(writer.AddText(asset, AssetType::Template, R"({"name": "fx"})")) << asset;
    }
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(writer.Finish(), name, &error);
    EXPECT_NE(bundle, nullptr) << error;
    return bundle;
}

class WorldServicesTest : public ::testing::Test {
protected:
    WorldServicesTest() {
        engine::GameObject* go = engine::GameObject::Create("Services");
        m_audio = go->AddComponent<AudioManager>();
        m_effects = go->AddComponent<EffectManager>();
    }

    // Members are built in declaration order, so the capture and the runtime exist before the
    // constructor body creates the object, and the capture outlives the runtime on teardown.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    AudioManager* m_audio = nullptr;
    EffectManager* m_effects = nullptr;
};

TEST_F(WorldServicesTest, AudioSearchesItsBundlesInRegistrationOrder) {
    auto music = MakeBundle("assets/audio/music.unity3d", {"assets/audio/bg_town.ogg"});
    auto se = MakeBundle("assets/audio/se.unity3d", {"assets/audio/hit.wav"});
    m_audio->AddSearchBundle(music.get());
    m_audio->AddSearchBundle(se.get());
    m_audio->AddSearchBundle(music.get());  // appended again, as asked
    ASSERT_EQ(m_audio->searchBundles().size(), 3u);
    EXPECT_EQ(m_audio->searchBundles()[0].Get(), music.get());
    EXPECT_EQ(m_audio->searchBundles()[1].Get(), se.get());
    EXPECT_TRUE(m_audio->Contains("assets/audio/hit.wav"));
    EXPECT_FALSE(m_audio->Contains("assets/audio/miss.wav"));

    // Clear keeps the registrations: the three entries, the repeated one included, are still
    // there.
    m_audio->Clear();
    EXPECT_EQ(m_audio->searchBundles().size(), 3u);

    // A bundle that has gone is skipped, not read.
    se.reset();
    EXPECT_FALSE(m_audio->Contains("assets/audio/hit.wav"));
    EXPECT_TRUE(m_audio->Contains("assets/audio/bg_town.ogg"));
}

TEST_F(WorldServicesTest, AudioRefusesANullBundle) {
    m_audio->AddSearchBundle(nullptr);
    EXPECT_TRUE(m_audio->searchBundles().empty());
    EXPECT_EQ(m_log.Count(engine::LogType::Warning), 1u);
}

TEST_F(WorldServicesTest, EffectsAreRegisteredByShortName) {
    auto bundle = MakeBundle("assets/effect/common.unity3d",
                             {"assets/effect/prefabs/hit_01.prefab", "assets/effect/aura.prefab"});
    ASSERT_TRUE(m_effects->AddSearchBundle(bundle.get()));
    // The size counts effect names, not bundles: one bundle with two assets gives 2.
    EXPECT_EQ(m_effects->searchBundles().size(), 2u);
    EXPECT_TRUE(m_effects->IsExisted("hit_01"));
    EXPECT_EQ(m_effects->FindSearchBundle("aura"), bundle.get());
    EXPECT_FALSE(m_effects->IsExisted("Hit_01"));  // exact and case-sensitive
    EXPECT_FALSE(m_effects->IsExisted("assets/effect/aura.prefab"));
    EXPECT_EQ(m_log.lines().size(), 0u);

    m_effects->Clear();
    EXPECT_TRUE(m_effects->IsExisted("hit_01"));

    // The name outlives its bundle: IsExisted still says true while FindSearchBundle gives
    // nullptr, so a caller has to test the pointer as well.
    bundle.reset();
    EXPECT_TRUE(m_effects->IsExisted("aura"));
    EXPECT_EQ(m_effects->FindSearchBundle("aura"), nullptr);
}

TEST_F(WorldServicesTest, DuplicateEffectNameStopsRegistrationAndFails) {
    auto first = MakeBundle("assets/effect/a.unity3d", {"fx/hit.prefab"});
    // The order matters: the clash on "hit" sits in the middle, so one name is registered before
    // it and one would come after it.
    auto second = MakeBundle("assets/effect/b.unity3d",
                             {"fx/new.prefab", "other/hit.prefab", "fx/after.prefab"});
    ASSERT_TRUE(m_effects->AddSearchBundle(first.get()));
    EXPECT_FALSE(m_effects->AddSearchBundle(second.get()));
    EXPECT_EQ(m_effects->FindSearchBundle("new"), second.get());  // before the duplicate
    EXPECT_EQ(m_effects->FindSearchBundle("hit"), first.get());   // the first holder stays
    EXPECT_FALSE(m_effects->IsExisted("after"));                  // never reached
    ASSERT_EQ(m_log.Count(engine::LogType::Error), 1u);
    EXPECT_NE(m_log.lines().back().message.find("hit"), std::string::npos);

    // Within one bundle as well.
    auto twice = MakeBundle("assets/effect/c.unity3d", {"x/spark.prefab", "y/spark.prefab"});
    // Both paths reduce to "spark". The first registers and the second fails the call, so the name
    // resolves although the result is false.
    EXPECT_FALSE(m_effects->AddSearchBundle(twice.get()));
    EXPECT_EQ(m_effects->FindSearchBundle("spark"), twice.get());
}

TEST_F(WorldServicesTest, EffectsRefuseANullBundle) {
    EXPECT_FALSE(m_effects->AddSearchBundle(nullptr));
    EXPECT_EQ(m_log.Count(engine::LogType::Error), 1u);
}

// Only the last dot of the file name counts: "hit.big.prefab" keeps "hit.big", and the dot in the
// folder "fx.v2" cuts nothing.
TEST(EffectName, IsTheFileNameWithoutFolderAndLastExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"assets/effect/hit_01.prefab", "hit_01"},
        {"hit.prefab", "hit"},
        {"fx/hit.big.prefab", "hit.big"},
        {"fx.v2/hit", "hit"},
        {"hit", "hit"},
    };
    for (const auto& [asset, name] : cases) {
        EXPECT_EQ(EffectManager::EffectName(asset), name) << asset;
    }
}

}  // namespace
