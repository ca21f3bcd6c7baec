#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

/// The bundle names of UI atlases and windows, built once per name.
class AssetBundleNameCache {
public:
    /// "assets/ugui/atlas/" + the name in lower case + ".unity3d".
    static const std::string& GetUguiAtlas(std::string_view atlasName);
    /// "assets/ugui/prefabs/" + the name in lower case + ".unity3d".
    static const std::string& GetUguiPrefab(std::string_view prefabName);
    /// Always none: there is no editor folder outside the editor.
    static std::optional<std::string> GetUguiAtlasEditorFolder(std::string_view atlasName);

private:
    static inline std::unordered_map<std::string, std::string> s_dictUguiAtlas;
    static inline std::unordered_map<std::string, std::string> s_dictUguiPrefab;
};
