/*
 * Tests how EffectManager turns effect names into live objects, using a bundle of small templates
 * and materials built in memory. The fixture registers the world types, writes the bundle, loads
 * it and adds it to the manager's search list; the tests then spawn by bare name, without folder
 * or extension. They check where an effect lands, how its drawing order, layer and materials adapt
 * to the UI around it, and when it is removed. Failed lookups and preloading are covered as well.
 * Time moves only when a test calls Frames, so whatever is checked before that call has to be true
 * as soon as the spawn returns.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"
#include "engine/loop/Runtime.h"
#include "engine/loop/Time.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"

#include "tests/support/LogCapture.h"
#include "world/EffectManager.h"
#include "world/SM_destroyThis.h"
#include "world/SM_renderOrder.h"
#include "world/WorldTypes.h"

namespace {

using engine::GameObject;
using engine::Transform;

// glm's constructor takes w first, so this is no rotation.
const glm::quat kIdentity(1, 0, 0, 0);

// Owns the runtime, the loaded bundle and the log capture. The manager is a component on a scene
// object, so m_effects is only a borrowed pointer.
class EffectManagerTest : public ::testing::Test {
protected:
    EffectManagerTest() {
        // The templates below name component types such as SM_destroyThis as text, so the types
        // are registered before anything is loaded or spawned.
        RegisterWorldTypes();
        engine::Application::SetTargetFrameRate(10);
        engine::BundleWriter writer;
        // Inactive on purpose, so that a spawn has to switch it on. With a burst of 3 and no
        // steady rate the particle count is exactly 3 after a frame.
        EXPECT_TRUE(writer.AddText("fx/hit.json", engine::AssetType::Template, R"({
            "name": "hit", "active": false,
            "components": [{"type": "ParticleSystem", "fields": {"burstCount": 3, "rateOverTime": 0}}],
            "children": [{"name": "glow", "components": []}]})"));
        // Brings its own timer, with a delay and a clock choice, so that a test can tell which of
        // the two a life time given to Spawn replaces.
        EXPECT_TRUE(writer.AddText("fx/aura.json", engine::AssetType::Template, R"({
            "name": "aura",
            "components": [{"type": "SM_destroyThis", "fields": {"delayTime": 9, "ignoreTimeScale": true}}]})"));
        // Drawing orders -2, 0 and 3; the second also under an SM_renderOrder of -5.
        EXPECT_TRUE(writer.AddText("fx/sparks.json", engine::AssetType::Template, R"({
            "name": "sparks",
            "components": [{"type": "Renderer", "fields": {"sortingOrder": -2}}],
            "children": [{"name": "b", "components": [{"type": "Renderer", "fields": {"sortingOrder": 0}}]},
                         {"name": "c", "components": [{"type": "Renderer", "fields": {"sortingOrder": 3}}]}]})"));
        EXPECT_TRUE(writer.AddText("fx/ordered.json", engine::AssetType::Template, R"({
            "name": "ordered",
            "components": [{"type": "Renderer", "fields": {"sortingOrder": -2}}],
            "children": [{"name": "b", "components": [{"type": "Renderer", "fields": {"sortingOrder": 0}},
                                                      {"type": "SM_renderOrder", "fields": {"sortingOrder": -5}}]},
                         {"name": "c", "components": [{"type": "Renderer", "fields": {"sortingOrder": 3}}]}]})"));
        // One material that tests a stencil, one that does not, and a renderer with none.
        EXPECT_TRUE(writer.AddText(
            "fx/stencil_mat.mat", engine::AssetType::Material,
            R"({"shader": "Particles/Additive", "properties": {"_StencilComp": 8}})"));
        EXPECT_TRUE(writer.AddText("fx/plain_mat.mat", engine::AssetType::Material,
                                   R"({"shader": "Particles/Alpha Blended"})"));
        EXPECT_TRUE(writer.AddText("fx/glow.json", engine::AssetType::Template, R"({
            "name": "glow",
            "components": [{"type": "ParticleSystemRenderer", "fields": {"materials": [{"$asset": "fx/stencil_mat.mat"}]}}],
            "children": [{"name": "b", "components": [{"type": "ParticleSystemRenderer", "fields": {"materials": [{"$asset": "fx/plain_mat.mat"}]}}]},
                         {"name": "c", "components": [{"type": "ParticleSystemRenderer"}]}]})"));
        // Stored as text and not as a template: the name is found, but there is nothing to spawn
        // from it. This keeps that failure apart from an unknown name.
        EXPECT_TRUE(writer.AddText("fx/broken.txt", engine::AssetType::Text, "not a template"));
        m_bundle =
            engine::AssetBundle::LoadFromMemory(writer.Finish(), "assets/effects/fx.unity3d");
        m_effects = GameObject::Create("EffectManager")->AddComponent<EffectManager>();
        // The manager gets a plain pointer while m_bundle keeps ownership, so the bundle must stay
        // loaded as long as effects are looked up.
        EXPECT_TRUE(m_effects->AddSearchBundle(m_bundle.get()));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_runtime.Tick();
        }
    }
    static bool Alive(const engine::Handle<GameObject>& object) { return object.Get() != nullptr; }

    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    std::unique_ptr<engine::AssetBundle> m_bundle;
    EffectManager* m_effects = nullptr;
};

TEST_F(EffectManagerTest, SpawnsAtAPointIntoANodeAndOntoABone) {
    // The last argument is the life time; 0 adds no timer, which the missing SM_destroyThis
    // confirms below.
    Transform* at = m_effects->Spawn("hit", {1, 2, 3}, kIdentity, nullptr, 0);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->gameObject()->name(), "hit");
    EXPECT_TRUE(at->gameObject()->activeSelf());  // the template was inactive
    EXPECT_EQ(at->parent(), nullptr);
    EXPECT_EQ(at->position(), glm::vec3(1, 2, 3));
    EXPECT_EQ(at->gameObject()->GetComponent<SM_destroyThis>(), nullptr);  // lives on
    Frames(1);
    EXPECT_EQ(at->gameObject()->GetComponent<engine::ParticleSystem>()->particleCount(), 3);

    GameObject* unit = GameObject::Create("unit");
    unit->transform()->SetPosition({10, 0, 0});
    GameObject* spine = GameObject::Create("spine");
    spine->transform()->SetParent(unit->transform());
    GameObject* hand = GameObject::Create("hand");
    hand->transform()->SetParent(spine->transform());
    hand->transform()->SetLocalPosition({0, 1, 0});
    hand->transform()->SetLocalEulerAngles({0, 90, 0});

    // With a parent the given position is local to it: (0, 0, 1) under a unit at x = 10 ends up at
    // (10, 0, 1).
    Transform* inNode = m_effects->Spawn("hit", {0, 0, 1}, kIdentity, unit->transform(), 0);
    EXPECT_EQ(inNode->parent(), unit->transform());
    EXPECT_EQ(inNode->position(), glm::vec3(10, 0, 1));

    // The hand is two levels below the unit and has an offset and a turn of its own. The effect is
    // found a place there by name and takes both over through its parent, with its own local
    // values left neutral.
    Transform* onBone = m_effects->SpawnToBone("hit", unit->transform(), "hand", 0);
    EXPECT_EQ(onBone->parent(), hand->transform());
    EXPECT_EQ(onBone->localPosition(), glm::vec3(0));
    EXPECT_EQ(onBone->localRotation(), kIdentity);
    EXPECT_EQ(onBone->localScale(), glm::vec3(1));
    EXPECT_EQ(m_effects->SpawnToBone("hit", unit->transform(), "", 0)->parent(), unit->transform());
    // Has to come before the next spawn, which logs a warning.
    EXPECT_EQ(m_log.lines().size(), 0u);

    // An unknown bone still gives an effect, attached to the unit itself, so a caller gets a
    // usable node along with the warning.
    Transform* missing = m_effects->SpawnToBone("hit", unit->transform(), "tail", 0);
    EXPECT_EQ(missing->parent(), unit->transform());
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "Effect spawn to bone failed, effect: hit, bone: tail"));
}

// Into the UI: above the nearest canvas, keeping the effect's own order, or on the layer of
// the nearest camera; unchanged with neither.
TEST_F(EffectManagerTest, SpawnsIntoTheUiAboveTheCanvasOrOnTheCameraLayer) {
    struct Case {
        const char* what;
        const char* effect;
        const char* above;  // "canvas", "camera", "both" (camera on the canvas's parent), "none"
        std::vector<int> orders;  // the renderers of the root, b and c
        int layer;
        int renderOrder;  // the SM_renderOrder's value afterwards (ordered only)
    };
    // The lowest order in the effect moves to one above the canvas and the rest keep their
    // distance. For sparks that is 11 - (-2) = 13, so -2, 0, 3 become 11, 13, 16. For ordered the
    // lowest is the component's -5, so the shift is 16: -2 and 3 become 14 and 19, and b's
    // renderer takes the component's new value, 11, instead of its own 0 + 16.
    const Case cases[] = {
        {"canvas of order 10", "sparks", "canvas", {11, 13, 16}, 5, 0},
        {"an SM_renderOrder sets the lowest", "ordered", "canvas", {14, 11, 19}, 5, 11},
        {"the canvas nearer than a camera", "sparks", "both", {11, 13, 16}, 5, 0},
        {"a camera alone gives its layer", "sparks", "camera", {-2, 0, 3}, 13, 0},
        {"neither", "sparks", "none", {-2, 0, 3}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chain is top, panel, slot. A canvas goes on the panel and a camera on top, so with
        // both present the canvas is the nearer one seen from the slot.
        GameObject* top = GameObject::Create("top");
        GameObject* panel = GameObject::Create("panel");
        panel->transform()->SetParent(top->transform());
        GameObject* slot = GameObject::Create("slot");
        slot->transform()->SetParent(panel->transform());
        const std::string above = c.above;
        if (above == "canvas" || above == "both") {
            auto* canvas = panel->AddComponent<engine::Canvas>();
            canvas->SetSortingOrder(10);
            canvas->SetSortingLayerID(2);
            panel->SetLayer(5);
        }
        if (above == "camera" || above == "both") {
            top->AddComponent<engine::Camera>();
            top->SetLayer(13);
        }
        Transform* fx = m_effects->SpawnToUI(c.effect, {1, 2, 0}, slot->transform(), 0);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->parent(), slot->transform());
        EXPECT_EQ(fx->localPosition(), glm::vec3(1, 2, 0));
        std::vector<engine::Renderer*> renderers;
        fx->gameObject()->GetComponentsInChildren(renderers, true);
        // Stops the test on a wrong count, since the loop indexes the three expected orders by
        // position.
        ASSERT_EQ(renderers.size(), 3u);
        for (size_t i = 0; i < renderers.size(); ++i) {
            EXPECT_EQ(renderers[i]->sortingOrder(), c.orders[i]) << i;
            EXPECT_EQ(renderers[i]->gameObject()->layer(), c.layer) << i;
            // Layer 5 marks the rows with a canvas; only those take over its sorting layer 2,
            // while the others stay at 0.
            EXPECT_EQ(renderers[i]->sortingLayerID(), c.layer == 5 ? 2 : 0) << i;
        }
        std::vector<SM_renderOrder*> orders;
        fx->gameObject()->GetComponentsInChildren(orders, true);
        // The sparks effect has no SM_renderOrder, so renderOrder is not read for its rows.
        if (!orders.empty()) {
            EXPECT_EQ(orders[0]->sortingOrder, c.renderOrder);
        }
        // Takes the effect along, since it hangs below the slot, and does so without waiting for a
        // frame, so the next row starts without this tree.
        engine::DestroyImmediate(top);
    }
    EXPECT_EQ(m_effects->SpawnToUI("sparks", {}, nullptr, 0)->parent(), nullptr);
    // The manager's list of renderers is empty again after the spawns, so nothing in it points at
    // the trees destroyed above.
    EXPECT_EQ(m_effects->cacheRenders.size(), 0u);
}

// Into a masked area: the mask's image gets the mask material, the effect's materials test
// its stencil; the template and other spawns keep theirs.
TEST_F(EffectManagerTest, SpawnsIntoAMaskedAreaOfTheUi) {
    GameObject* window = GameObject::Create("window");
    window->AddComponent<engine::RectTransform>();
    window->AddComponent<engine::Canvas>()->SetSortingOrder(10);
    GameObject* area = GameObject::Create("area");
    area->transform()->SetParent(window->transform());
    auto* image = area->AddComponent<engine::Image>();
    area->AddComponent<engine::Mask>();
    GameObject* slot = GameObject::Create("slot");
    slot->transform()->SetParent(area->transform());

    // The mask is on the slot's parent, so the manager has to search upwards from the node it is
    // given.
    Transform* fx = m_effects->SpawnToMaskUI("glow", {3, 4, 0}, slot->transform(), 0);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->localPosition(), glm::vec3(3, 4, 0));
    ASSERT_NE(image->material(), nullptr);
    EXPECT_EQ(image->material()->name(), "UI-ImageMask");
    std::vector<engine::Renderer*> renderers;
    fx->gameObject()->GetComponentsInChildren(renderers, true);
    ASSERT_EQ(renderers.size(), 3u);
    EXPECT_EQ(renderers[0]->sortingOrder(), 11) << "placed as into the UI";
    // The three renderers cover three outcomes. A material with a stencil test keeps its shader
    // and has the value changed from 8 to 3, one without gets the mask shader, and an empty slot
    // stays empty.
    EXPECT_EQ(renderers[0]->sharedMaterial()->GetFloat("_StencilComp"), 3.0f);
    EXPECT_EQ(renderers[0]->sharedMaterial()->shaderName(), "Particles/Additive");
    EXPECT_EQ(renderers[1]->sharedMaterial()->shaderName(), "UI/ParticleMask");
    EXPECT_EQ(renderers[2]->sharedMaterial(), nullptr);
    EXPECT_EQ(m_effects->cacheRenders.size(), 0u);

    // A second masked spawn leaves the image's material as it is.
    const auto maskMaterial = image->material();
    m_effects->SpawnToMaskUI("glow", {}, slot->transform(), 0);
    EXPECT_EQ(image->material(), maskMaterial);

    // Spawned anywhere else the effect draws as authored.
    for (Transform* other : {m_effects->Spawn("glow", {}, kIdentity, nullptr, 0),
                             m_effects->SpawnToMaskUI("glow", {}, window->transform(), 0),
                             m_effects->SpawnToMaskUI("glow", {}, nullptr, 0)}) {
        renderers.clear();
        other->gameObject()->GetComponentsInChildren(renderers, true);
        ASSERT_EQ(renderers.size(), 3u);
        EXPECT_EQ(renderers[0]->sharedMaterial()->GetFloat("_StencilComp"), 8.0f);
        EXPECT_EQ(renderers[1]->sharedMaterial()->shaderName(), "Particles/Alpha Blended");
    }
    // Asking for a masked spawn where there is no mask is quietly accepted, not warned about.
    EXPECT_EQ(m_log.lines().size(), 0u);
}

TEST_F(EffectManagerTest, PlaceholdersForMissingAndHiddenEffects) {
    EXPECT_EQ(m_effects->Spawn("", {}, kIdentity, nullptr, 5), nullptr);
    struct Case {
        const char* what;
        const char* name;
        bool hide;
        const char* warning;  // nullptr: none
    };
    // In these cases the caller still gets a node with the effect's name, parent and position but
    // no particle system. Hiding is a choice and not an error, so that row expects no warning.
    const Case cases[] = {
        {"unknown", "nothing", false, "Spawn effect failed: nothing"},
        {"not a template", "broken", false, "Spawn effect unknow error: broken"},
        {"hidden", "hit", true, nullptr},
    };
    for (const Case& c : cases) {
        // Drops the lines of the previous row, so that the hidden case can demand an empty log.
        m_log.Clear();
        m_effects->hideEffects = c.hide;
        GameObject* parent = GameObject::Create("parent");
        Transform* node = m_effects->Spawn(c.name, {0, 5, 0}, kIdentity, parent->transform(), 0);
        ASSERT_NE(node, nullptr) << c.what;
        EXPECT_EQ(node->gameObject()->name(), c.name) << c.what;
        EXPECT_EQ(node->parent(), parent->transform()) << c.what;
        EXPECT_EQ(node->localPosition(), glm::vec3(0, 5, 0)) << c.what;
        EXPECT_EQ(node->gameObject()->GetComponent<engine::ParticleSystem>(), nullptr) << c.what;
        const auto* timer = node->gameObject()->GetComponent<SM_destroyThis>();
        ASSERT_NE(timer, nullptr) << c.what;
        // A life time of 0 leaves a real effect without a timer, but a placeholder gets 60 s all
        // the same, so it does not stay for good.
        EXPECT_EQ(timer->delayTime, 60.0f) << c.what;
        if (c.warning != nullptr) {
            EXPECT_TRUE(m_log.Contains(engine::LogType::Warning, c.warning)) << c.what;
        } else {
            EXPECT_EQ(m_log.lines().size(), 0u) << c.what;
        }
    }
}

TEST_F(EffectManagerTest, TimedRemovalOnScaledAndUnscaledTime) {
    // A life time overrides the template's own delay but keeps its clock choice.
    engine::Handle<GameObject> unscaled =
        m_effects->Spawn("aura", {}, kIdentity, nullptr, 1.0f)->gameObject();
    // The template's 9 s gives way to the 1 s asked for.
    EXPECT_EQ(unscaled->GetComponent<SM_destroyThis>()->delayTime, 1.0f);
    engine::Handle<GameObject> scaled =
        m_effects->Spawn("hit", {}, kIdentity, nullptr, 1.0f)->gameObject();
    engine::Time::SetTimeScale(0.0f);
    // 12 frames are 1.2 s of unscaled time, enough to end the first effect, while the second has
    // counted nothing.
    Frames(12);
    EXPECT_FALSE(Alive(unscaled));
    EXPECT_TRUE(Alive(scaled));  // paused
    engine::Time::SetTimeScale(1.0f);
    // Counting resumes from zero: 0.9 s is still short of the 1 s life, and the 3 frames after it
    // bring 1.2 s.
    Frames(9);
    EXPECT_TRUE(Alive(scaled));
    Frames(3);
    EXPECT_FALSE(Alive(scaled));

    // Pool: 0 goes on the next frame whatever was counted; 2 goes 2 s from now.
    engine::Handle<GameObject> now =
        m_effects->Spawn("hit", {}, kIdentity, nullptr, 10)->gameObject();
    engine::Handle<GameObject> later =
        m_effects->Spawn("hit", {}, kIdentity, nullptr, 10)->gameObject();
    engine::Handle<GameObject> bare =
        m_effects->Spawn("hit", {}, kIdentity, nullptr, 0)->gameObject();
    // Lets the timers run before Pool is called, to show that a new delay is measured from the
    // call and not from the spawn.
    Frames(31);  // 3 s counted
    m_effects->Pool(now->transform(), 0);
    m_effects->Pool(later->transform(), 2);
    // This effect was spawned without a timer, so Pool has to work without one. The next call
    // shows that a null node is accepted.
    m_effects->Pool(bare->transform());
    m_effects->Pool(nullptr, 1);
    // The timer keeps its count, so 2 s from now is written as 3 s counted plus 2, which is 5. The
    // tolerance allows for one frame more or less.
    EXPECT_NEAR(later->GetComponent<SM_destroyThis>()->delayTime, 5.0f, 0.15f);
    Frames(1);
    EXPECT_FALSE(Alive(now));
    EXPECT_FALSE(Alive(bare));
    // With the frame above this makes 19 frames, or 1.9 s, just short of the 2 s; two more pass
    // it.
    Frames(18);
    EXPECT_TRUE(Alive(later));
    Frames(2);
    EXPECT_FALSE(Alive(later));
}

TEST_F(EffectManagerTest, PreloadsShareOneSignalUntilCleared) {
    auto first = m_effects->CacheAsync("hit");
    EXPECT_FALSE(first->isDone());
    // A second request during the load joins the first instead of starting another.
    EXPECT_EQ(m_effects->CacheAsync("hit"), first);
    Frames(2);
    ASSERT_TRUE(first->isDone());
    // any_cast throws if the signal holds another type, so this checks the kind of result as well
    // as its presence.
    EXPECT_NE(std::any_cast<std::shared_ptr<engine::Asset>>(first->Current()), nullptr);
    auto broken = m_effects->CacheAsync("broken");  // not a template: finishes with nothing
    Frames(2);
    EXPECT_TRUE(broken->isDone());

    EXPECT_EQ(m_effects->CacheAsync(""), WaitForSignal::done());
    // A name that cannot be found gets the shared finished signal, so a caller that waits on it is
    // not left hanging.
    EXPECT_EQ(m_effects->CacheAsync("nothing"), WaitForSignal::done());
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning, "CacheAsync failed: nothing"));

    // Clear follows without a frame in between, so this load is still under way when it runs.
    auto pending = m_effects->CacheAsync("aura");
    m_effects->Clear();
    // Three states meet Clear here. Only the finished preload that holds a template is dropped;
    // the other two hand back the same signal, so code already waiting on aura keeps a valid one.
    EXPECT_NE(m_effects->CacheAsync("hit"), first);      // finished with a template: gone
    EXPECT_EQ(m_effects->CacheAsync("broken"), broken);  // finished with nothing: kept
    EXPECT_EQ(m_effects->CacheAsync("aura"), pending);   // still loading: kept
    // Clear drops preloads, not the search bundles, so the effect can still be found.
    EXPECT_TRUE(m_effects->IsExisted("hit"));
}

}  // namespace
