#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The bundle names of UI atlases and windows, built once per name. The names follow from
/// the name alone and never change, so every client of the process shares them: the cache
/// is process-wide, behind its own lock, and its entries live as long as the process. Any
/// thread.
class AssetBundleNameCache {
public:
    /// "assets/ugui/atlas/" + the name in lower case + ".unity3d".
    static const std::string& GetUguiAtlas(std::string_view atlasName);
    /// "assets/ugui/prefabs/" + the name in lower case + ".unity3d".
    static const std::string& GetUguiPrefab(std::string_view prefabName);
    /// Always none: there is no editor folder outside the editor.
    static std::optional<std::string> GetUguiAtlasEditorFolder(std::string_view atlasName);
};
