/*
 * Keeps the current client's combine caches in a map and frees those no longer needed. Clear picks
 * the caches to go, asking CheckObsolete unless it is told to drop them all, takes them out of the
 * map and only then calls Unload on each. With a positive time, a cache stays while a copy listed
 * in it exists, whatever its age.
 */
#include "bundles/CombineLoadCache.h"

#include <string_view>

#include "engine/core/StateStore.h"
#include "engine/loop/Time.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "bundles/AssetBundleLoadCombineOperation.h"

namespace {

struct CombineCacheState {
    std::map<std::string, std::shared_ptr<CombineLoadCache>> caches;
};

}  // namespace

std::map<std::string, std::shared_ptr<CombineLoadCache>>& CombineLoadCache::combineCaches() {
    return engine::StateStore::Current().Get<CombineCacheState>().caches;
}

void CombineLoadCache::Clear(float obsoleteTime) {
    auto& caches = combineCaches();
    // Unloading may run hooks that reach the caches: take the ones to go out first.
    std::vector<std::shared_ptr<CombineLoadCache>> gone;
    for (auto it = caches.begin(); it != caches.end();) {
        if (obsoleteTime <= 0.0f || it->second->CheckObsolete(obsoleteTime)) {
            gone.push_back(std::move(it->second));
            it = caches.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& cache : gone) {
        cache->Unload();
    }
}

bool CombineLoadCache::CheckObsolete(float obsoleteTime) {
    // Drops dead handles first, so that a list still holding entries means a live copy is using
    // the cache.
    std::erase_if(instances, [](const auto& copy) { return !copy; });
    if (!instances.empty()) {
        return false;
    }
    // Strictly more: with lastRefTime 100 and obsoleteTime 30, the cache stays at 130 and goes
    // just after.
    return engine::Time::realtimeSinceStartup() - lastRefTime > obsoleteTime;
}

void CombineLoadCache::Unload() {
    if (engine::GameObject* built = prefab.Get()) {
        if (auto* renderer = built->GetComponent<engine::SkinnedMeshRenderer>()) {
            // The mesh is reached through the renderer, so it has to be dealt with before the
            // object is destroyed.
            const auto& mesh = renderer->sharedMesh();
            // A mesh taken as it was from a part belongs to its bundle.
            if (mesh != nullptr && mesh->name() == DynamicMeshName) {
                mesh->Retire();
            }
        }
        engine::Destroy(built);
    }
    prefab.Reset();
    rootBone.Reset();
    if (abOp != nullptr) {
        abOp->Unload();
        abOp.reset();
    }
    instances.clear();
}
