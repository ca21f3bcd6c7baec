#include "world/EffectManager.h"

#include "engine/log/Log.h"
#include "engine/routine/Routine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

ENGINE_DEFINE_COMPONENT(EffectManager, engine::Behaviour)

namespace {

engine::Routine DestroyAfter(engine::Handle<engine::GameObject> node, float seconds) {
    co_await engine::WaitForSeconds{seconds};
    engine::Destroy(node.Get());
}

}  // namespace

bool EffectManager::AddSearchBundle(engine::AssetBundle* bundle) {
    ENGINE_FAIL_IF(bundle == nullptr, false, "EffectManager.AddSearchBundle: no bundle");
    for (const engine::BundleAssetInfo& asset : bundle->assets()) {
        std::string name = EffectName(asset.name);
        ENGINE_FAIL_IF(m_searchBundles.contains(name), false,
                       "EffectManager.AddSearchBundle: effect {} of {} is already registered", name,
                       bundle->name());
        m_searchBundles.emplace(std::move(name), bundle);
    }
    return true;
}

bool EffectManager::IsExisted(std::string_view effect) const {
    return m_searchBundles.contains(std::string(effect));
}

engine::AssetBundle* EffectManager::FindSearchBundle(std::string_view effect) const {
    const auto it = m_searchBundles.find(std::string(effect));
    return it != m_searchBundles.end() ? it->second.Get() : nullptr;
}

std::string EffectManager::EffectName(std::string_view assetName) {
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

engine::Transform* EffectManager::Spawn(std::string_view effect, const glm::vec3& localPosition,
                                        const glm::quat& localRotation, engine::Transform* parent,
                                        float lifeTime) {
    if (!IsExisted(effect)) {
        engine::Log::Warning("EffectManager.Spawn: no effect {}", effect);
    }
    engine::GameObject* node = engine::GameObject::Create(std::string(effect));
    engine::Transform* t = node->transform();
    if (parent != nullptr) {
        t->SetParent(parent, false);
    }
    t->SetLocalPosition(localPosition);
    t->SetLocalRotation(localRotation);
    if (lifeTime > 0.0f) {
        // Placeholders have no timer of their own: a routine on the manager ends them.
        StartRoutine(DestroyAfter(node, lifeTime));
    }
    return t;
}

void EffectManager::Pool(engine::Transform* effect) {
    if (effect != nullptr) {
        engine::Destroy(effect->gameObject());
    }
}

void EffectManager::Clear() {
    // A clear drops finished preloads; none is kept yet, and the registered bundles stay.
}
