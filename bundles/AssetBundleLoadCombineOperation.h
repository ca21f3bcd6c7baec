#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bundles/AssetBundleLoadOperation.h"

namespace engine {
class GameObject;
}

class CombineLoadCache;

/// Loads the skeleton "#root" and the parts a combine key names (with their materials) from
/// a combinable bundle, builds one skinned model from them on a copy of the skeleton at the
/// first Instantiate, and hands out copies of it or re-dresses a character of the same
/// skeleton (docs/combining.md). Made by AssetBundleManager::LoadCombineAsync.
class AssetBundleLoadCombineOperation : public AssetBundleLoadOperation {
public:
    /// Takes the cache of the key from CombineLoadCache::combineCaches(): make that first.
    AssetBundleLoadCombineOperation(std::string bundleName, std::string combineKey);

    float process() override;
    bool isDone() override;
    bool Update() override;
    /// old re-dressed when it still exists and has the same bones, else a new copy of the
    /// combined model; nullptr (with a warning) when it cannot be built.
    engine::GameObject* Instantiate(engine::GameObject* old = nullptr);

    const std::string& combineKey() const { return m_combineKey; }

    struct KeyPart {
        std::string model;
        std::string material;
    };
    /// Parts separated by ';', each a model optionally followed by '@' and a material (the
    /// text after the first '@', up to a second one).
    static std::vector<KeyPart> ParseCombineKey(const std::string& combineKey);

private:
    bool Build(CombineLoadCache& cache);
    engine::GameObject* Redress(CombineLoadCache& cache, engine::GameObject& old);

    std::weak_ptr<CombineLoadCache> m_cache;
    std::string m_combineKey;
};
