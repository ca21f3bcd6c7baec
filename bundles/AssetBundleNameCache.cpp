#include "bundles/AssetBundleNameCache.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "engine/core/AsciiText.h"

namespace {

// One name map of the process. Entries are never removed and a node-based map keeps its
// values in place, so a returned name stays valid after the lock is released.
class BundleNameMap {
public:
    const std::string& Get(std::string_view name, const char* prefix) {
        const std::string key(name);
        {
            std::shared_lock read(m_mutex);
            if (const auto it = m_names.find(key); it != m_names.end()) {
                return it->second;
            }
        }
        std::string bundleName = prefix + engine::AsciiText::Lower(name) + ".unity3d";
        std::unique_lock write(m_mutex);
        return m_names.try_emplace(key, std::move(bundleName)).first->second;
    }

private:
    std::shared_mutex m_mutex;
    std::unordered_map<std::string, std::string> m_names;
};

BundleNameMap& s_dictUguiAtlas() {
    static BundleNameMap names;
    return names;
}

BundleNameMap& s_dictUguiPrefab() {
    static BundleNameMap names;
    return names;
}

}  // namespace

const std::string& AssetBundleNameCache::GetUguiAtlas(std::string_view atlasName) {
    return s_dictUguiAtlas().Get(atlasName, "assets/ugui/atlas/");
}

const std::string& AssetBundleNameCache::GetUguiPrefab(std::string_view prefabName) {
    return s_dictUguiPrefab().Get(prefabName, "assets/ugui/prefabs/");
}

std::optional<std::string> AssetBundleNameCache::GetUguiAtlasEditorFolder(std::string_view) {
    return std::nullopt;
}
