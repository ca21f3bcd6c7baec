#include "world/AudioManager.h"

#include "engine/log/Log.h"

ENGINE_DEFINE_COMPONENT(AudioManager, engine::Behaviour)

void AudioManager::AddSearchBundle(engine::AssetBundle* bundle) {
    ENGINE_WARN_IF(bundle == nullptr, , "AudioManager.AddSearchBundle: no bundle");
    m_searchBundles.emplace_back(bundle);
}

bool AudioManager::Contains(std::string_view name) const {
    for (const engine::Handle<engine::AssetBundle>& handle : m_searchBundles) {
        const engine::AssetBundle* bundle = handle.Get();
        if (bundle != nullptr && bundle->Contains(name)) {
            return true;
        }
    }
    return false;
}

void AudioManager::Clear() {
    // The players, the unique sounds and the clip memory are what a clear drops; none is
    // held yet, and the search bundles stay.
}
