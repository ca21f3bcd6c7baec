#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/archive/AssetBundle.h"
#include "engine/core/Handle.h"
#include "engine/lua/LuaInclude.h"

/// Finds the bytes of a script for require: in the registered script bundles (enciphered
/// with the script-file key), then among the built-in resources under "Lua/", then in the
/// bundles the "lua" and "lua_<folder>" keys name. Main thread only.
class LuaFileLoader {
public:
    /// The current client's loader.
    static LuaFileLoader& Instance();
    LuaFileLoader() = default;

    /// The 16-byte key the script bundles' files are enciphered with; its owner (the
    /// start-up component) hands it over before it registers the first bundle. Until then
    /// no script is read from a bundle.
    void SetScriptKey(const uint8_t* key);

    /// Registers (or replaces) the bundle for a search key such as "game.ui" or "root".
    void AddSearchBundle(std::string name, engine::AssetBundle* bundle);
    /// The module's bytes, or std::nullopt. fileName uses "/" and may end with ".lua".
    std::optional<std::vector<uint8_t>> ReadFile(std::string_view fileName);
    /// What require names for a module nobody holds: the name without a final ".lua".
    static std::string FindFileError(std::string_view fileName);

    /// Forgets every registered bundle (a new runtime: the old handles mean nothing there).
    void Clear() { m_bundles.clear(); }
    /// Puts the loader into package.loaders of L, after the preload searcher.
    void Install(lua_State* L);
    bool beZip() const { return m_beZip; }

private:
    std::optional<std::vector<uint8_t>> ReadDownLoadFile(std::string_view fileName);
    std::optional<std::vector<uint8_t>> ReadResourceFile(std::string_view fileName);
    std::optional<std::vector<uint8_t>> ReadBaseBundleFile(std::string_view fileName);
    engine::AssetBundle* FindBundle(const std::string& key) const;

    bool m_beZip = true;
    std::optional<std::array<uint8_t, 16>> m_scriptKey;
    std::unordered_map<std::string, engine::Handle<engine::AssetBundle>> m_bundles;
};
