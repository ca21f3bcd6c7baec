/*
 * Finds script source for require and for direct reads, and adds a searcher to a Lua state's
 * package.loaders. The searcher turns a dotted module name into a slashed path, asks ReadFile for
 * the bytes and compiles them. ReadFile tries three places in turn, and each derives its own
 * bundle key or resource path from the same name. Only the files from the first place are
 * deciphered, so the key must be set before any of them can be read. The bundles and the key
 * belong to the current client's loader.
 */
#include "script/LuaFileLoader.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/archive/Asset.h"
#include "engine/core/AsciiText.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"

#include "startup/release/EncryptTool.h"

namespace {

// Takes off one final ".lua" at most. The result is a view into the argument, so it lasts only as
// long as the caller's text.
std::string_view WithoutLua(std::string_view name) {
    return name.ends_with(".lua") ? name.substr(0, name.size() - 4) : name;
}

// The searcher require calls: the module name comes with dots; the loader asks with slashes.
int Searcher(lua_State* L) {
    size_t size = 0;
    const char* module = luaL_checklstring(L, 1, &size);
    const std::string_view name(module, size);
    std::string path(WithoutLua(name));
    std::replace(path.begin(), path.end(), '.', '/');
    // Only a written ".lua" is an extension: "game/lua" is the module lua in game.
    if (path.size() != name.size()) {
        // "game.ui.lua" is cut to "game.ui", becomes "game/ui" and ends as "game/ui.lua".
        // Replacing the dots first would have turned the extension into a folder step.
        path += ".lua";
    }
    std::optional<std::vector<uint8_t>> bytes = LuaFileLoader::Instance().ReadFile(path);
    if (!bytes) {
        // A searcher that finds nothing returns text instead of a function; require goes on to the
        // next searcher and joins these texts into its error if none succeeds.
        const std::string message =
            "\n\tno file '" + LuaFileLoader::FindFileError(path) + "' in script bundles";
        lua_pushlstring(L, message.data(), message.size());
        return 1;
    }
    // The leading "@" tells Lua the chunk name is a file name, so messages show the path and not a
    // quoted piece of source.
    const std::string chunkName = "@" + path;
    const int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes->data()),
                                       bytes->size(), chunkName.c_str());
    // The compiled chunk, or the error message, is on the Lua stack by now, so the file's bytes
    // can go.
    bytes.reset();
    if (status != 0) {
        return lua_error(L);
    }
    return 1;
}

}  // namespace

LuaFileLoader& LuaFileLoader::Instance() {
    return engine::StateStore::Current().Get<LuaFileLoader>();
}

void LuaFileLoader::SetScriptKey(const uint8_t* key) {
    std::array<uint8_t, 16> copy{};
    // Reads exactly 16 bytes from key, so the caller must supply at least that many; its buffer is
    // not needed afterwards.
    std::copy(key, key + copy.size(), copy.begin());
    m_scriptKey = copy;
}

void LuaFileLoader::AddSearchBundle(std::string name, engine::AssetBundle* bundle) {
    m_bundles[std::move(name)] = bundle;
}

engine::AssetBundle* LuaFileLoader::FindBundle(const std::string& key) const {
    const auto it = m_bundles.find(key);
    return it == m_bundles.end() ? nullptr : it->second.Get();
}

std::optional<std::vector<uint8_t>> LuaFileLoader::ReadFile(std::string_view fileName) {
    // The first place that yields a value wins, so a registered bundle's script hides a built-in
    // one of the same name. An empty file counts as found, because the optional is tested and not
    // the size.
    if (auto bytes = ReadDownLoadFile(fileName)) {
        return bytes;
    }
    if (auto bytes = ReadResourceFile(fileName)) {
        return bytes;
    }
    return ReadBaseBundleFile(fileName);
}

std::string LuaFileLoader::FindFileError(std::string_view fileName) {
    return std::string(WithoutLua(fileName));
}

std::optional<std::vector<uint8_t>> LuaFileLoader::ReadDownLoadFile(std::string_view fileName) {
    // "Game/UI/Main.lua" becomes "game.ui.main", which splits at the last dot into the key
    // "game.ui" and the asset "main", read as "main.lua.bytes". A name without a folder, such as
    // "Main", is looked up under "root".
    std::string name(WithoutLua(fileName));
    std::replace(name.begin(), name.end(), '/', '.');
    name = engine::AsciiText::Lower(std::move(name));
    const size_t dot = name.rfind('.');
    std::string key = "root";
    std::string asset = name;
    if (dot != std::string::npos && dot > 0) {
        key = name.substr(0, dot);
        asset = name.substr(dot + 1);
    }
    engine::AssetBundle* bundle = FindBundle(key);
    if (bundle == nullptr) {
        return std::nullopt;
    }
    // Tested after the bundle lookup, so a name with no registered bundle moves on to the next
    // place without an error in the log.
    if (!m_scriptKey) {
        engine::Log::Error("LuaFileLoader: no script-file key to read {}", fileName);
        return std::nullopt;
    }
    const std::string assetName = asset + ".lua.bytes";
    if (bundle->FindAsset(assetName) == nullptr) {
        return std::nullopt;
    }
    // Read straight from the bundle: nothing stays loaded for a script file.
    std::optional<std::vector<uint8_t>> bytes = bundle->ReadAssetBytes(assetName);
    if (bytes) {
        EncryptTool::TeaDecrypt(*bytes, *m_scriptKey);
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> LuaFileLoader::ReadResourceFile(std::string_view fileName) {
    // The case of the name is kept here: "Game/Main" is read as "Lua/Game/Main.lua".
    std::string path = "Lua/" + std::string(fileName);
    if (!path.ends_with(".lua")) {
        path += ".lua";
    }
    std::optional<std::string> text = engine::Resources::LoadText(path);
    if (!text) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(text->begin(), text->end());
}

std::optional<std::vector<uint8_t>> LuaFileLoader::ReadBaseBundleFile(std::string_view fileName) {
    // "Game/UI/Main" gives the key "lua_game_ui" and the asset "Main.lua": the folder is lowered,
    // the file name is not. A name without a folder uses the key "lua". These bytes are returned
    // as stored, with no deciphering.
    const size_t slash = fileName.rfind('/');
    std::string key = "lua";
    std::string asset(fileName);
    if (slash != std::string_view::npos && slash > 0) {
        std::string folder = engine::AsciiText::Lower(std::string(fileName.substr(0, slash)));
        std::replace(folder.begin(), folder.end(), '/', '_');
        key = "lua_" + folder;
        asset = std::string(fileName.substr(slash + 1));
    }
    if (!asset.ends_with(".lua")) {
        asset += ".lua";
    }
    engine::AssetBundle* bundle = FindBundle(key);
    if (bundle == nullptr || bundle->FindAsset(asset) == nullptr) {
        return std::nullopt;
    }
    return bundle->ReadAssetBytes(asset);
}

void LuaFileLoader::Install(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    const int count = static_cast<int>(lua_objlen(L, -1));
    // Shift the searchers after the preload one up by one and put ours second.
    for (int i = count; i >= 2; --i) {
        // Going from the top down keeps an entry from being overwritten before it has moved: with
        // four searchers, 4 goes to 5, 3 to 4 and 2 to 3, which frees slot 2.
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushcfunction(L, &Searcher);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
}
