/*
 * Exposes the asset bundle manager, its load operations and the text and texture helpers to Lua
 * scripts. BindBundles registers the classes on a Lua state; the Stack specialisations turn script
 * arguments into asset types and platforms, and small free functions adapt C++ signatures for
 * binding. An unknown name or number ends in a LuaScriptError that quotes the argument position,
 * so a mistyped asset type fails at the call instead of starting a load.
 */
#include "bundles/BundlesLua.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "engine/app/Application.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleFormat.h"
#include "engine/archive/BundleManifest.h"
#include "engine/lua/LuaClass.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/web/WWW.h"

#include "bundles/AssetBundleLoadAssetOperation.h"
#include "bundles/AssetBundleLoadCombineOperation.h"
#include "bundles/AssetBundleLoadLevelOperation.h"
#include "bundles/AssetBundleLoadModelOperation.h"
#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleManager.h"
#include "bundles/StringHolder.h"
#include "bundles/Texture2DReferenceBind.h"

namespace {

// Asset types as scripts name them: the class of the object the load gives, or the
// engine's own name of the type.
struct ScriptAssetType {
    // Being a type of its own lets luabind::Stack be specialised for it without changing how a
    // plain engine::AssetType is read.
    engine::AssetType type;
    operator engine::AssetType() const { return type; }  // NOLINT: converts for the constructor
};

// A type without a row here can't be named by scripts at all, not even by its engine name, since
// the lookup goes through these rows. An added row needs the array size raised with it; a size
// larger than the rows would leave null name pointers to compare against.
constexpr std::array<std::pair<const char*, engine::AssetType>, 10> kAssetTypeNames = {{
    {"TextAsset", engine::AssetType::Text},
    {"BinaryAsset", engine::AssetType::Binary},
    {"GameObject", engine::AssetType::Template},
    {"AssetBundleManifest", engine::AssetType::Manifest},
    {"Scene", engine::AssetType::Scene},
    {"Mesh", engine::AssetType::Mesh},
    {"Texture2D", engine::AssetType::Texture},
    {"AudioClip", engine::AssetType::AudioClip},
    {"Material", engine::AssetType::Material},
    {"StringHolder", engine::AssetType::Data},
}};

// A platform as a RuntimePlatform value or its name ("Android").
struct ScriptPlatform {
    engine::RuntimePlatform platform;
};

// Scripts can pass only these platforms, whether by number or by name.
constexpr std::array<engine::RuntimePlatform, 5> kPlatforms = {
    engine::RuntimePlatform::LinuxPlayer, engine::RuntimePlatform::Android,
    engine::RuntimePlatform::IPhonePlayer, engine::RuntimePlatform::WindowsPlayer,
    engine::RuntimePlatform::OSXPlayer};

}  // namespace

namespace luabind {

// Has to stand ahead of BindBundles, because a specialisation must be declared before the first
// use that would instantiate the template.
template <>
struct Stack<ScriptAssetType> {
    static ScriptAssetType Get(lua_State* L, int index) {
        const std::string_view name = Stack<std::string_view>::Get(L, index);
        // Matching is exact, including case: "GameObject" gives AssetType::Template, and so does
        // the engine's own name for Template.
        for (const auto& [typeName, type] : kAssetTypeNames) {
            if (name == typeName || name == engine::AssetTypeName(type)) {
                return {type};
            }
        }
        throw LuaScriptError(
            fmt::format("bad argument #{} (unknown asset type '{}')", index, name));
    }
};

template <>
struct Stack<ScriptPlatform> {
    static ScriptPlatform Get(lua_State* L, int index) {
        // Unlike lua_isnumber, lua_type doesn't count a string such as "11" as a number, so that
        // goes on to the name lookup below.
        if (lua_type(L, index) == LUA_TNUMBER) {
            const int number = Stack<int>::Get(L, index);
            // Compares with the known values instead of casting the number, so an integer outside
            // the list can't become an enum value.
            for (const engine::RuntimePlatform platform : kPlatforms) {
                if (static_cast<int>(platform) == number) {
                    return {platform};
                }
            }
            throw LuaScriptError(fmt::format("bad argument #{} (no platform {})", index, number));
        }
        const std::string_view name = Stack<std::string_view>::Get(L, index);
        for (const engine::RuntimePlatform platform : kPlatforms) {
            if (name == engine::Application::PlatformName(platform)) {
                return {platform};
            }
        }
        throw LuaScriptError(fmt::format("bad argument #{} (no platform '{}')", index, name));
    }
};

}  // namespace luabind

namespace {

// Turns the manager's empty optional into an error in the calling script, so a script that gets a
// result has a folder and needs no test.
std::string GetPlatformFolder(ScriptPlatform platform) {
    std::optional<std::string> folder = AssetBundleManager::GetPlatformFolder(platform.platform);
    if (!folder) {
        // Not supported: a script error in the caller.
        throw LuaScriptError(fmt::format("GetPlatformFolder: {}",
                                         engine::Application::PlatformName(platform.platform)));
    }
    return *folder;
}
// The ScriptAssetType in this signature is what makes the binding read the type by name; it
// converts to engine::AssetType for the manager.
std::shared_ptr<AssetBundleLoadAssetOperation> LoadAssetAsync(std::string_view assetBundleName,
                                                              std::string_view assetName,
                                                              ScriptAssetType type) {
    return AssetBundleManager::LoadAssetAsync(assetBundleName, assetName, type);
}
// An absent old object becomes nullptr, so the operation has one form of "nothing to replace" to
// deal with.
engine::GameObject* Instantiate(AssetBundleLoadModelOperation& op,
                                std::optional<engine::GameObject*> old) {
    return op.Instantiate(old.value_or(nullptr));
}
engine::GameObject* InstantiateCombined(AssetBundleLoadCombineOperation& op,
                                        std::optional<engine::GameObject*> old) {
    return op.Instantiate(old.value_or(nullptr));
}
// Returns a copy, so what the script does with the list leaves the asset as it was.
std::vector<std::string> HolderContent(const StringHolder& holder) {
    return holder.content;
}
// Spells out the optional texture, since the default argument of Texture2DReferenceBind::Check is
// not part of its function pointer and would be lost in the binding.
std::shared_ptr<engine::Texture2D> CheckTexture(
    engine::GameObject* go, std::string_view fileName,
    std::optional<std::shared_ptr<engine::Texture2D>> texture2d) {
    return Texture2DReferenceBind::Check(go, fileName, texture2d.value_or(nullptr));
}

}  // namespace

// The strings are the names scripts use: changing one breaks the scripts that call it, while a C++
// member can be renamed freely as long as its string stays.
void BindBundles(lua_State* L) {
    LuaClass<AssetBundleManager>(L, "AssetBundleManager")
        .Base<engine::Behaviour>()
        .Static<&AssetBundleManager::LoadLocalFileAsync>("LoadLocalFileAsync")
        .Static<&AssetBundleManager::UnloadAssetBundle>("UnloadAssetBundle")
        .Static<&AssetBundleManager::UnloadUnusedAssets>("UnloadUnusedAssets")
        .Static<&AssetBundleManager::LoadBundleAsync>("LoadBundleAsync")
        .Static<&LoadAssetAsync>("LoadAssetAsync")
        .Static<&AssetBundleManager::LoadModelAsync>("LoadModelAsync")
        .Static<&AssetBundleManager::LoadLevelAsync>("LoadLevelAsync")
        .Static<&AssetBundleManager::LoadLevelSync>("LoadLevelSync")
        .Static<&AssetBundleManager::LoadCombineAsync>("LoadCombineAsync")
        .Static<&AssetBundleManager::ReleaseCombineCache>("ReleaseCombineCache")
        .Static<&GetPlatformFolder>("GetPlatformFolder")
        .Static<&AssetBundleManager::GetAppDataPath>("GetAppDataPath")
        .StaticProperty<&AssetBundleManager::localDownloadingURL>("localDownloadingURL")
        .StaticProperty<&AssetBundleManager::remoteDownloadingURL>("remoteDownloadingURL")
        .StaticProperty<&AssetBundleManager::currentVariants>("currentVariants")
        .StaticProperty<&AssetBundleManager::curAssetBundleManifest>("curAssetBundleManifest")
        .End();

    // Registered ahead of the operations below, which name it as their Base directly or through
    // another class.
    LuaClass<AssetBundleLoadOperation>(L, "AssetBundleLoadOperation")
        .Method<&AssetBundleLoadOperation::MoveNext>("MoveNext")
        .Method<&AssetBundleLoadOperation::Reset>("Reset")
        .Method<&AssetBundleLoadOperation::Unload>("Unload")
        .Property<&AssetBundleLoadOperation::process>("process")
        .Property<&AssetBundleLoadOperation::isDone>("isDone")
        .Property<&AssetBundleLoadOperation::Current>("Current")
        .Property<&AssetBundleLoadOperation::assetBundleName>("assetBundleName")
        .Property<&AssetBundleLoadOperation::assetBundle>("assetBundle")
        .Property<&AssetBundleLoadOperation::downloadingError>("downloadingError")
        .End();
    // The one operation registered here with a Constructor, so scripts can create it themselves
    // from two strings and a type name.
    LuaClass<AssetBundleLoadAssetOperation>(L, "AssetBundleLoadAssetOperation")
        .Base<AssetBundleLoadOperation>()
        .Constructor<std::string, std::string, ScriptAssetType>()
        .Method<&AssetBundleLoadAssetOperation::GetAsset>("GetAsset")
        .End();
    // Adds no members of its own and relies on its chain of two bases.
    LuaClass<AssetBundleLoadManifestOperation>(L, "AssetBundleLoadManifestOperation")
        .Base<AssetBundleLoadAssetOperation>()
        .End();
    LuaClass<AssetBundleLoadLevelOperation>(L, "AssetBundleLoadLevelOperation")
        .Base<AssetBundleLoadOperation>()
        .End();
    LuaClass<AssetBundleLoadModelOperation>(L, "AssetBundleLoadModelOperation")
        .Base<AssetBundleLoadOperation>()
        .Extension<&Instantiate>("Instantiate")
        .End();

    LuaClass<AssetBundleLoadCombineOperation>(L, "AssetBundleLoadCombineOperation")
        .Base<AssetBundleLoadOperation>()
        .Extension<&InstantiateCombined>("Instantiate")
        .End();
    // The script class alone is not enough: this call also teaches the data asset loader to build
    // StringHolder objects. Binding a second Lua state repeats the call without effect.
    StringHolder::Register();
    LuaClass<StringHolder>(L, "StringHolder")
        .Base<engine::Asset>()
        .Property<&HolderContent>("content")
        .End();

    LuaClass<Texture2DReferenceBind>(L, "Texture2DReferenceBind")
        .Static<&Texture2DReferenceBind::GetTexture2D>("GetTexture2D")
        .Static<&CheckTexture>("Check")
        .Static<&Texture2DReferenceBind::UnloadUnusedAssets>("UnloadUnusedAssets")
        .End();
}
