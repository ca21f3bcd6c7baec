#include "bundles/AssetBundleNameCache.h"

#include <algorithm>

namespace {

const std::string& Cached(std::unordered_map<std::string, std::string>& cache,
                          std::string_view name, const char* prefix) {
    auto it = cache.find(std::string(name));
    if (it == cache.end()) {
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
        it = cache.emplace(std::string(name), prefix + lower + ".unity3d").first;
    }
    return it->second;
}

}  // namespace

const std::string& AssetBundleNameCache::GetUguiAtlas(std::string_view atlasName) {
    return Cached(s_dictUguiAtlas, atlasName, "assets/ugui/atlas/");
}

const std::string& AssetBundleNameCache::GetUguiPrefab(std::string_view prefabName) {
    return Cached(s_dictUguiPrefab, prefabName, "assets/ugui/prefabs/");
}

std::optional<std::string> AssetBundleNameCache::GetUguiAtlasEditorFolder(std::string_view) {
    return std::nullopt;
}
