/*
 * Turns effect names into live scene nodes. AddSearchBundle fills two maps under the same keys,
 * one leading to the bundle and one to the asset's listed name, and CacheAsync and Spawn read both
 * to load a template. SpawnToBone and SpawnToUI choose a parent or a drawing order around Spawn,
 * and SpawnToMaskUI builds on SpawnToUI, so every form of spawning shares one piece of instance
 * and lifetime code. Bundles must be registered before their effects are requested, since a name
 * asked for earlier finds nothing to load. Removal goes through the SM_destroyThis component,
 * whose delay both Spawn and Pool write.
 */
#include "world/EffectManager.h"

#include <algorithm>
#include <any>
#include <cstdint>
#include <limits>

#include "engine/app/Trace.h"
#include "engine/archive/AssetBundleRequest.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"

#include "util/ComponentTool.h"
#include "world/SM_destroyThis.h"
#include "world/SM_renderOrder.h"

ENGINE_DEFINE_COMPONENT(EffectManager, engine::Behaviour)

namespace {

// The stencil comparison "equal": draw only where the mask wrote.
constexpr float kStencilCompEqual = 3.0f;

// How long a placeholder for a missing effect stays.
constexpr float kPlaceholderLife = 60.0f;

// A shifted drawing order held within int, for authored orders at the ends of the range.
int ClampedOrder(int64_t order) {
    return static_cast<int>(std::clamp<int64_t>(order, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

bool EffectManager::AddSearchBundle(engine::AssetBundle* bundle) {
    ENGINE_FAIL_IF(bundle == nullptr, false, "EffectManager.AddSearchBundle: no bundle");
    for (const engine::BundleAssetInfo& asset : bundle->assets()) {
        // The short name is the key, so "fx/hit.prefab" and "old/hit.prefab" collide as "hit" even
        // within one bundle, and adding a non-empty bundle twice fails at its first asset.
        std::string name = EffectName(asset.name);
        ENGINE_FAIL_IF(m_searchBundles.contains(name), false,
                       "EffectManager.AddSearchBundle: effect {} of {} is already registered", name,
                       bundle->name());
        // Written before the move below empties name. Both maps must gain the entry together,
        // because a name found in m_searchBundles is then looked up in m_assetNames without a
        // check.
        m_assetNames[name] = asset.name;
        m_searchBundles.emplace(std::move(name), bundle);
    }
    return true;
}

// Stays true after the bundle itself is gone, since the entry is kept; code that loads must also
// test FindSearchBundle for nullptr.
bool EffectManager::IsExisted(std::string_view effect) const {
    return m_searchBundles.contains(std::string(effect));
}

engine::AssetBundle* EffectManager::FindSearchBundle(std::string_view effect) const {
    const auto it = m_searchBundles.find(std::string(effect));
    return it != m_searchBundles.end() ? it->second.Get() : nullptr;
}

std::string EffectManager::EffectName(std::string_view assetName) {
    // Cutting the folder first keeps its dots out of the extension search: "fx.v2/hit" gives
    // "hit". Only the last extension goes, so "hit.v2.prefab" gives "hit.v2".
    const size_t slash = assetName.rfind('/');
    std::string_view file =
        slash == std::string_view::npos ? assetName : assetName.substr(slash + 1);
    const size_t dot = file.rfind('.');
    // A leading dot is a name, not an extension.
    if (dot != std::string_view::npos && dot > 0) {
        file = file.substr(0, dot);
    }
    return std::string(file);
}

std::shared_ptr<WaitForSignal> EffectManager::CacheAsync(const std::string& effect) {
    if (effect.empty()) {
        return WaitForSignal::done();
    }
    // Finished signals are returned as well as running ones, including those of failed loads, so
    // asking again does not retry a failure.
    if (auto it = m_effectCaches.find(effect); it != m_effectCaches.end()) {
        return it->second;
    }
    engine::AssetBundle* bundle = FindSearchBundle(effect);
    if (!IsExisted(effect)) {
        engine::Log::Warning("CacheAsync failed: {}", effect);
        return WaitForSignal::done();
    }
    // A registered name whose bundle is gone carries on with a null request, which Preload turns
    // into an empty result.
    auto load = bundle != nullptr
                    ? bundle->LoadAssetAsync(m_assetNames[effect], engine::AssetType::Template)
                    : nullptr;
    auto signal = std::make_shared<WaitForSignal>();
    // Stored before the routine starts, so a request for the same effect during the load joins
    // this signal instead of loading again.
    m_effectCaches.emplace(effect, signal);
    engine::RoutineHandle routine = StartRoutine(Preload(std::move(load), signal));
    // Preload may already have completed the signal inside StartRoutine, for instance with no
    // request to wait for. Setting the routine then would replace the result that Clear looks for
    // in Current.
    if (!signal->isDone()) {
        signal->SetCurrent(routine);
    }
    return signal;
}

// Both pointers are taken by value so that the coroutine frame owns them across the co_await,
// after CacheAsync has returned.
engine::Routine EffectManager::Preload(std::shared_ptr<engine::AssetBundleRequest> load,
                                       std::shared_ptr<WaitForSignal> signal) {
    if (load != nullptr) {
        co_await load;
    }
    std::shared_ptr<engine::Asset> asset = load != nullptr ? load->asset() : nullptr;
    // Completes on failure too, with an empty any, so waiters are released. The stored type must
    // stay exactly shared_ptr<engine::Asset>, because the any_cast in Clear matches no other.
    signal->Complete(asset != nullptr ? std::any(asset) : std::any());
}

engine::Transform* EffectManager::Spawn(const std::string& effect, const glm::vec3& pos,
                                        const glm::quat& dir, engine::Transform* parent,
                                        float lifeTime) {
    if (effect.empty()) {
        return nullptr;
    }
    engine::GameObject* object = nullptr;
    if (!hideEffects) {
        // Loads through the bundle and does not consult m_effectCaches, so an effect can be
        // spawned without being preloaded.
        if (IsExisted(effect)) {
            engine::AssetBundle* bundle = FindSearchBundle(effect);
            const auto source = bundle != nullptr
                                    ? bundle->LoadAsset<engine::TemplateAsset>(
                                          m_assetNames[effect], engine::AssetType::Template)
                                    : nullptr;
            if (source != nullptr && source->tree() != nullptr) {
                object = engine::Instantiate(*source->tree(), parent);
            }
            if (object != nullptr) {
                object->SetName(effect);
            } else {
                engine::Log::Warning("Spawn effect unknow error: {}", effect);
            }
        } else {
            engine::Log::Warning("Spawn effect failed: {}", effect);
        }
    }
    // Hidden effects, unknown names and failed loads all arrive here, so a non-empty name yields a
    // node in each case.
    const bool placeholder = object == nullptr;
    if (placeholder) {
        object = engine::GameObject::Create(effect);
        if (parent != nullptr) {
            object->transform()->SetParent(parent, false);
        }
        // Overrides the caller's value, even 0, so a placeholder that is never pooled still goes
        // away.
        lifeTime = kPlaceholderLife;
    }
    if (engine::Trace::enabled()) {
        engine::Trace::Write("effect_spawned",
                             {{"effect", effect},
                              {"parent", parent != nullptr ? parent->gameObject()->name() : ""},
                              {"placeholder", placeholder}});
    }
    engine::Transform* node = object->transform();
    // The pose replaces whatever the template's root had: an authored root scale of 2 becomes 1,
    // while its children keep theirs.
    node->SetLocalPosition(pos);
    node->SetLocalRotation(dir);
    node->SetLocalScale({1.0f, 1.0f, 1.0f});
    if (!object->activeSelf()) {
        object->SetActive(true);
    }
    // The template may carry its own SM_destroyThis. A positive lifeTime reuses it and overrides
    // its delay; zero or less leaves the authored delay in force.
    if (lifeTime > 0.0f) {
        auto* destroy = object->GetComponent<SM_destroyThis>();
        if (destroy == nullptr) {
            destroy = object->AddComponent<SM_destroyThis>();
        }
        destroy->delayTime = lifeTime;
    }
    return node;
}

engine::Transform* EffectManager::SpawnToBone(const std::string& effect,
                                              engine::Transform* objTrans,
                                              const std::string& boneName, float lifeTime) {
    engine::Transform* parent = objTrans;
    if (objTrans != nullptr && !boneName.empty()) {
        engine::Transform* bone =
            ComponentTool::FindFromName<engine::Transform>(objTrans, boneName);
        if (bone != nullptr) {
            parent = bone;
        } else {
            engine::Log::Warning("Effect spawn to bone failed, effect: {}, bone: {}", effect,
                                 boneName);
        }
    }
    return Spawn(effect, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), parent, lifeTime);
}

engine::Transform* EffectManager::SpawnToUI(const std::string& effect, const glm::vec3& pos,
                                            engine::Transform* parent, float lifeTime) {
    engine::Transform* node =
        Spawn(effect, pos, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), parent, lifeTime);
    if (node == nullptr || parent == nullptr) {
        return node;
    }
    // The nearest canvas above, or else (at the same level, tested second) a camera.
    engine::Canvas* canvas = nullptr;
    engine::Camera* camera = nullptr;
    // The walk starts at parent itself and stops at the first level with either component, so a
    // camera below a canvas wins and that canvas is not reached.
    for (engine::Transform* t = parent; t != nullptr && canvas == nullptr && camera == nullptr;
         t = t->parent()) {
        canvas = t->gameObject()->GetComponent<engine::Canvas>();
        if (canvas == nullptr) {
            camera = t->gameObject()->GetComponent<engine::Camera>();
        }
    }
    if (canvas == nullptr && camera == nullptr) {
        return node;
    }
    // The list is a member that SpawnToMaskUI also fills, so each path from here clears it;
    // otherwise it would keep raw pointers to renderers that may since be destroyed.
    node->gameObject()->GetComponentsInChildren(cacheRenders, true);
    // Under a camera only the layer changes; the authored sorting orders stay.
    if (camera != nullptr) {
        for (engine::Renderer* renderer : cacheRenders) {
            renderer->gameObject()->SetLayer(camera->gameObject()->layer());
        }
        cacheRenders.clear();
        return node;
    }
    // Just above the canvas, the effect's own order kept: its lowest part at base.
    const int layer = canvas->gameObject()->layer();
    const int sortingLayer = canvas->sortingLayerID();
    // Widened before adding 1, since a canvas already at the int maximum would overflow.
    const int64_t base = static_cast<int64_t>(canvas->sortingOrder()) + 1;
    int64_t lowest = std::numeric_limits<int>::max();
    // The minimum is taken over renderers and SM_renderOrder components before either is changed,
    // so one shift fits them all. With the canvas at 10 and authored orders 3 and 5, base is 11,
    // lowest is 3 and the results are 11 and 13.
    for (const engine::Renderer* renderer : cacheRenders) {
        lowest = std::min<int64_t>(lowest, renderer->sortingOrder());
    }
    std::vector<SM_renderOrder*> orders;
    node->gameObject()->GetComponentsInChildren(orders, true);
    for (const SM_renderOrder* order : orders) {
        lowest = std::min<int64_t>(lowest, order->sortingOrder);
    }
    for (SM_renderOrder* order : orders) {
        order->sortingOrder = ClampedOrder(base + (order->sortingOrder - lowest));
    }
    for (engine::Renderer* renderer : cacheRenders) {
        renderer->gameObject()->SetLayer(layer);
        renderer->SetSortingLayerID(sortingLayer);
        renderer->SetSortingOrder(ClampedOrder(base + (renderer->sortingOrder() - lowest)));
    }
    cacheRenders.clear();
    return node;
}

engine::Transform* EffectManager::SpawnToMaskUI(const std::string& effect, const glm::vec3& pos,
                                                engine::Transform* parent, float lifeTime) {
    // Layer and order are settled here first; with no mask above parent the node stays an ordinary
    // UI effect.
    engine::Transform* node = SpawnToUI(effect, pos, parent, lifeTime);
    if (node == nullptr || parent == nullptr) {
        return node;
    }
    engine::Mask* mask = engine::Mask::Find(parent);
    if (mask == nullptr) {
        return node;
    }
    // The mask's image writes its area into the stencil that the effect then tests.
    const std::shared_ptr<engine::Material>& maskMaterial = ImageMaskMaterial();
    // Compared by pointer, which works because ImageMaskMaterial hands out the same instance each
    // time.
    if (engine::Graphic* image = mask->graphic();
        image != nullptr && image->material() != maskMaterial) {
        image->SetMaterial(maskMaterial);
    }
    if (_ID_StencilComp == 0) {
        _ID_StencilComp = engine::Shader::PropertyToID("_StencilComp");
    }
    node->gameObject()->GetComponentsInChildren(cacheRenders, true);
    for (engine::Renderer* renderer : cacheRenders) {
        if (renderer->sharedMaterial() == nullptr) {
            continue;
        }
        // The renderer's own copy: other spawns of the effect share the template's.
        const std::shared_ptr<engine::Material> material = renderer->material();
        // A shader that exposes the stencil comparison keeps its look and only has the value set;
        // any other is swapped for the particle mask shader.
        if (material->HasProperty(_ID_StencilComp)) {
            material->SetFloat(_ID_StencilComp, kStencilCompEqual);
        } else {
            if (_SHADER_ParticleMask == nullptr) {
                _SHADER_ParticleMask = engine::Shader::Find("UI/ParticleMask");
            }
            material->SetShader(_SHADER_ParticleMask);
        }
    }
    cacheRenders.clear();
    return node;
}

const std::shared_ptr<engine::Material>& EffectManager::ImageMaskMaterial() {
    if (_MAT_ImageMask == nullptr) {
        _MAT_ImageMask = engine::Resources::LoadMaterial("UI-ImageMask");
    }
    if (_MAT_ImageMask == nullptr) {
        // Not among the built-in resources: the same material made here.
        _MAT_ImageMask = std::make_shared<engine::Material>("UI-ImageMask",
                                                            engine::Shader::Find("UI/ImageMask"));
    }
    return _MAT_ImageMask;
}

void EffectManager::Pool(engine::Transform* trans, float delay) {
    if (trans == nullptr) {
        return;
    }
    // The lowest finite float puts the deadline before any elapsed time, and adding the elapsed
    // time below leaves it hugely negative.
    const float d = delay > 0.0f ? delay : std::numeric_limits<float>::lowest();
    engine::GameObject* object = trans->gameObject();
    if (auto* destroy = object->GetComponent<SM_destroyThis>()) {
        // The delay counts from the component's own start, so the time already run is added: 2.5 s
        // elapsed and a delay of 1 give 3.5. This replaces a lifetime set by Spawn, whether longer
        // or shorter.
        destroy->delayTime = d + destroy->timeElapse();
    } else {
        object->AddComponent<SM_destroyThis>()->delayTime = d;
    }
}

void EffectManager::Clear() {
    std::erase_if(m_effectCaches, [](const auto& entry) {
        const WaitForSignal& signal = *entry.second;
        // The pointer form of any_cast gives nullptr for a running load, whose Current is not a
        // template, and for a failed one, whose any is empty.
        const auto* asset = std::any_cast<std::shared_ptr<engine::Asset>>(&signal.Current());
        return signal.isDone() && asset != nullptr && *asset != nullptr;
    });
}
