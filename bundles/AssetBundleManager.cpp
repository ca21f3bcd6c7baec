/*
 * Keeps the reference-counted registry of asset bundles and drives their loading frame by frame. A
 * load call adds a reference to a bundle that is open or being fetched, or else starts a fetch,
 * and then tracks an operation. Each frame Update first turns finished fetches into open bundles,
 * then polls the operations, which look their bundle up here. UnloadAssetBundle lowers counts, and
 * UnloadUnusedAssets closes what stands at zero. Initialize must come first, as it creates the
 * component that receives Update, and the manifest must be set before dependencies can be found.
 */
#include "bundles/AssetBundleManager.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleAssets.h"
#include "engine/archive/BundleManifest.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/web/AssetBundleCreateRequest.h"
#include "engine/web/WWW.h"

#include "bundles/AssetBundleLoadAssetOperation.h"
#include "bundles/AssetBundleLoadCombineOperation.h"
#include "bundles/AssetBundleLoadLevelOperation.h"
#include "bundles/AssetBundleLoadModelOperation.h"
#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleReferenceBind.h"
#include "bundles/CombineLoadCache.h"
#include "bundles/DownloadingInfo.h"
#include "bundles/LoadedAssetBundle.h"
#include "startup/release/AssetBundleFileInfo.h"
#include "startup/release/BuiltinResEncrypt.h"
#include "startup/release/EncryptTool.h"
#include "startup/release/TimeSync.h"

ENGINE_DEFINE_COMPONENT(AssetBundleManager, engine::Behaviour)

namespace {

// Hashes names as views, so that a look-up by a std::string_view builds no string: the
// operations look their bundle up every frame.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};
// Looking up by a view without building a string needs both the transparent hash and the
// transparent std::equal_to<>. It works because the standard guarantees equal hashes for a string
// and a view of the same characters.
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

// The manager's registries for one client.
struct BundleRegistry {
    BundleRegistry() = default;
    BundleRegistry(const BundleRegistry&) = delete;
    BundleRegistry& operator=(const BundleRegistry&) = delete;
    // A client that ends with fetches in flight or bundles open disposes the fetches, then
    // closes the bundles, the newest first.
    ~BundleRegistry() {
        for (auto& [name, info] : s_downloadingInfos) {
            info->Dispose();
        }
        for (size_t i = s_loadedAssetBundleKeys.size(); i-- > 0;) {
            // Each key must have its entry: at() throws otherwise, and an exception leaving a
            // destructor ends the program.
            s_loadedAssetBundles.at(s_loadedAssetBundleKeys[i])->Unload();
        }
    }

    std::string s_remoteDownloadingURL;
    std::string s_localDownloadingURL;
    // Variant names in order of preference. No value switches the remapping of names off, which is
    // not the same as an empty list.
    std::optional<std::vector<std::string>> s_currentVariants;
    std::shared_ptr<engine::BundleManifest> s_manifest;
    // Fetches in flight. A name is either here or among the open bundles, never in both once
    // UpdateFetches has returned; the key vector beside each map must change together with it.
    NameMap<std::unique_ptr<DownloadingInfo>> s_downloadingInfos;
    std::vector<std::string> s_downloadingInfoKeys;
    NameMap<std::unique_ptr<LoadedAssetBundle>> s_loadedAssetBundles;
    // The order in which bundles were opened. Closing walks it backwards, and the scene and asset
    // searches walk it forwards.
    std::vector<std::string> s_loadedAssetBundleKeys;
    // Looked at first by GetLoadedAssetBundle, so an entry here outweighs a fetch or an open
    // bundle of the same name.
    NameMap<std::string> s_downloadingErrors;
    // Dependency names by bundle, already remapped to variants. Unloading reads the same lists, so
    // that it releases the names that loading referenced.
    NameMap<std::vector<std::string>> s_dependencies;
    // Shared with the callers: an operation stays alive here until its Update returns false, even
    // if the caller has let go of it.
    std::vector<std::shared_ptr<AssetBundleLoadOperation>> s_progressingOperations;
    engine::Handle<AssetBundleManager> s_instance;
};

// Asked for anew in each function and not kept in a static, because StateStore::Current() decides
// whose registry it is.
BundleRegistry& Registry() {
    return engine::StateStore::Current().Get<BundleRegistry>();
}

constexpr const char* kOpenFailed =
    "Create asset bundle from www failed, may be file version or build target not match";

// A bundle name as a URL path: every segment percent-encoded, so a space, "%", "#" or "?" in
// a name reaches the server as part of the name.
std::string UrlPathOf(std::string_view fileName) {
    std::string path;
    size_t start = 0;
    while (true) {
        const size_t slash = fileName.find('/', start);
        // Encoding goes segment by segment so that the slashes stay separators: "ui/my icon" is
        // encoded as "ui" and "my icon". At the last segment slash is npos, and substr cuts the
        // oversized count down to what is left.
        path += EncryptTool::ToUriString(std::string(fileName.substr(start, slash - start)), false);
        if (slash == std::string_view::npos) {
            return path;
        }
        path += '/';
        start = slash + 1;
    }
}

// "ui/icons.hd" gives "ui/icons"; without a dot find returns npos and the whole name comes back.
// The result points into the argument, which has to outlive it.
std::string_view BeforeFirstDot(std::string_view name) {
    return name.substr(0, name.find('.'));
}

// The text between the first dot and the second, or the end: for "ui/icons.hd.x" the dots are at 8
// and 11, which leaves 11 - 8 - 1 = 2 characters, "hd". A name without a dot has an empty variant.
std::string_view VariantPart(std::string_view name) {
    const size_t first = name.find('.');
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t second = name.find('.', first + 1);
    return name.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

// Scenes are found among the open bundles, newest last, by the scene asset's name.
std::shared_ptr<const engine::Template> FindSceneInOpenBundles(std::string_view sceneName) {
    for (const std::string& key : AssetBundleManager::loadedAssetBundleKeys()) {
        std::optional<std::string> error;
        float process = 0.0f;
        // Goes through the look-up and not straight to the map, so that a bundle whose
        // dependencies are not all open is passed over. Its error and progress are of no interest
        // here.
        LoadedAssetBundle* loaded = AssetBundleManager::GetLoadedAssetBundle(key, error, process);
        engine::AssetBundle* bundle = loaded != nullptr ? loaded->assetBundle() : nullptr;
        const engine::BundleAssetInfo* info =
            bundle != nullptr ? bundle->FindAsset(sceneName) : nullptr;
        // Tested before loading, so an asset of the same name but another type is not loaded for
        // nothing. If two bundles hold the scene, the one opened first wins.
        if (info != nullptr && info->type == engine::AssetType::Scene) {
            auto scene =
                bundle->LoadAsset<engine::TemplateAsset>(sceneName, engine::AssetType::Scene);
            if (scene) {
                return scene->tree();
            }
        }
    }
    return nullptr;
}

// Assets that scene content names (controllers, navigation meshes), the same way.
std::shared_ptr<engine::Asset> FindAssetInOpenBundles(std::string_view name,
                                                      engine::AssetType type) {
    for (const std::string& key : AssetBundleManager::loadedAssetBundleKeys()) {
        std::optional<std::string> error;
        float process = 0.0f;
        LoadedAssetBundle* loaded = AssetBundleManager::GetLoadedAssetBundle(key, error, process);
        engine::AssetBundle* bundle = loaded != nullptr ? loaded->assetBundle() : nullptr;
        const engine::BundleAssetInfo* info = bundle != nullptr ? bundle->FindAsset(name) : nullptr;
        if (info != nullptr && info->type == type) {
            // A failed load does not end the search; a later bundle may still supply the asset.
            if (auto asset = bundle->LoadAsset(name, type)) {
                return asset;
            }
        }
    }
    return nullptr;
}

}  // namespace

// Puts the operation on the list that UpdateOperations polls from the next pass on, and passes it
// through so that a load call can return it directly.
template <class Op>
std::shared_ptr<Op> AssetBundleManager::Track(std::shared_ptr<Op> op) {
    Registry().s_progressingOperations.push_back(op);
    return op;
}

const std::string& AssetBundleManager::remoteDownloadingURL() {
    return Registry().s_remoteDownloadingURL;
}

const std::string& AssetBundleManager::localDownloadingURL() {
    return Registry().s_localDownloadingURL;
}

const std::optional<std::vector<std::string>>& AssetBundleManager::currentVariants() {
    return Registry().s_currentVariants;
}

const std::shared_ptr<engine::BundleManifest>& AssetBundleManager::curAssetBundleManifest() {
    return Registry().s_manifest;
}

// A live reference into the registry: opening or closing a bundle while walking it invalidates the
// iterators.
const std::vector<std::string>& AssetBundleManager::loadedAssetBundleKeys() {
    return Registry().s_loadedAssetBundleKeys;
}

const std::vector<std::string>& AssetBundleManager::downloadingInfoKeys() {
    return Registry().s_downloadingInfoKeys;
}

size_t AssetBundleManager::progressingOperationCount() {
    return Registry().s_progressingOperations.size();
}

// May be called again to change the addresses: the component is made only when none is alive. Both
// addresses are put directly in front of file names, so they must bring their own trailing slash.
void AssetBundleManager::Initialize(std::string remoteUrl, std::string localUrl) {
    BundleRegistry& registry = Registry();
    if (registry.s_instance.Get() == nullptr) {
        engine::GameObject* go = engine::GameObject::Create("AssetBundleManager");
        registry.s_instance = go->AddComponent<AssetBundleManager>();
        // A scene change would otherwise destroy the component, and with it the per-frame Update
        // that all loads depend on.
        engine::DontDestroyOnLoad(go);
    }
    registry.s_remoteDownloadingURL = std::move(remoteUrl);
    registry.s_localDownloadingURL = std::move(localUrl);
    engine::SceneManager::SetSceneSource(FindSceneInOpenBundles);
    engine::BundleAssets::SetFinder(FindAssetInOpenBundles);
}

// Dependencies stores nothing while there is no manifest, so a bundle requested earlier got no
// references on its dependencies, and a request made after this call asks the manifest again.
void AssetBundleManager::SetManifest(std::shared_ptr<engine::BundleManifest> value) {
    Registry().s_manifest = std::move(value);
}

// Takes effect for names remapped from now on. Dependency lists that are already cached keep the
// names chosen before.
void AssetBundleManager::SetVariants(std::optional<std::vector<std::string>> value) {
    Registry().s_currentVariants = std::move(value);
}

// LoadManifestAsync also uses this folder name as the name of the bundle that holds the manifest.
// A platform without a folder is logged and gives no value.
std::optional<std::string> AssetBundleManager::GetPlatformFolder(engine::RuntimePlatform platform) {
    switch (platform) {
        case engine::RuntimePlatform::Android:
            return "Android";
        case engine::RuntimePlatform::IPhonePlayer:
            return "iOS";
        case engine::RuntimePlatform::WindowsPlayer:
            return "Windows";
        case engine::RuntimePlatform::OSXPlayer:
            return "OSX";
        default:
            break;
    }
    engine::Log::Error("GetPlatformFolder: {}", engine::Application::PlatformName(platform));
    return std::nullopt;
}

std::string AssetBundleManager::GetAppDataPath(bool isFileProtocol) {
    // On Android the built-in folder stands for the package, whose "assets/" holds the
    // files; elsewhere the built-in folder is the data path's "Raw" or "StreamingAssets".
    const std::string& builtin = engine::Application::builtinDataPath();
    std::string prefix;
    std::string body;
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::Android:
            prefix = "jar:file://";
            // In a jar address "!/" separates the archive from the path inside it.
            body = builtin + "!/assets/";
            break;
        case engine::RuntimePlatform::IPhonePlayer:
            prefix = "file://";
            // The last component of the built-in path is replaced: "/data/app/Builtin" becomes
            // "/data/app/Raw/". The path must not end in a slash, since parent_path would then
            // strip just that slash and keep the folder.
            body = std::filesystem::path(builtin).parent_path().string() + "/Raw/";
            break;
        default:
            prefix = "file://";
            body = std::filesystem::path(builtin).parent_path().string() + "/StreamingAssets/";
            break;
    }
    return isFileProtocol ? prefix + body : body;
}

std::string AssetBundleManager::GetPersistentDataPath(std::string_view fileName) {
    return engine::Application::persistentDataPath() + "/" + std::string(fileName);
}

// The name is appended as it stands, whereas the remote variants percent-encode it.
std::string AssetBundleManager::GetLocalDownloadUrl(std::string_view fileName) {
    return Registry().s_localDownloadingURL + std::string(fileName);
}

// The hash in the query gives every content version an address of its own, so an older copy stored
// under the previous address is not mistaken for it.
std::string AssetBundleManager::GetRemoteDownloadUrl(std::string_view fileName,
                                                     const engine::Hash128& hash128) {
    return fmt::format("{}{}?v={}", Registry().s_remoteDownloadingURL, UrlPathOf(fileName),
                       hash128.ToString());
}

// For files whose hash is not known beforehand: the seconds change the address with time, so a
// copy stored under an earlier address does not answer.
std::string AssetBundleManager::GetRemoteDownloadUrlRealtime(std::string_view fileName) {
    return fmt::format("{}{}?t={}", Registry().s_remoteDownloadingURL, UrlPathOf(fileName),
                       TimeSync::LocalSecondsSinceYearOne());
}

std::shared_ptr<engine::WWW> AssetBundleManager::LoadLocalFileAsync(std::string_view fileName) {
    return engine::WWW::LoadFile(GetLocalDownloadUrl(fileName));
}

std::shared_ptr<engine::WWW> AssetBundleManager::LoadFromCacheOrDownloadAsync(
    std::string_view fileName, const engine::Hash128& hash128, uint32_t crc,
    const engine::WebLimits& limits) {
    return engine::WWW::LoadFromCacheOrDownload(GetRemoteDownloadUrl(fileName, hash128), hash128,
                                                crc, limits);
}

// The manifest's bundle goes round variants and dependencies, as both need the manifest that is
// being loaded. A repeated call adds a reference to the existing fetch or bundle and starts no
// second download, but returns an operation of its own.
std::shared_ptr<AssetBundleLoadManifestOperation> AssetBundleManager::LoadManifestAsync(
    const engine::Hash128& hash128, uint32_t crc, const engine::WebLimits& limits) {
    const std::string folder =
        GetPlatformFolder(engine::Application::platform()).value_or(std::string());
    if (!ReferenceExisting(folder)) {
        auto info = std::make_unique<DownloadingInfo>();
        info->path = GetRemoteDownloadUrl(folder, hash128);
        info->www = engine::WWW::LoadFromCacheOrDownload(info->path, hash128, crc, limits);
        // UpdateFetches hands this flag on to the LoadedAssetBundle. LoadAssetBundleInternal
        // leaves it at its default.
        info->unloadAllLoadedObjects = false;
        AddFetch(folder, std::move(info));
    }
    return Track(std::make_shared<AssetBundleLoadManifestOperation>(
        folder, std::string(engine::BundleManifest::kAssetName), engine::AssetType::Manifest));
}

std::shared_ptr<AssetBundleLoadOperation> AssetBundleManager::LoadBundleAsync(
    std::string_view assetBundleName) {
    // References are taken on every call, also when the bundle is already open, so each operation
    // returned has to be unloaded for itself.
    LoadAssetBundleWithDependencies(assetBundleName);
    return Track(std::make_shared<AssetBundleLoadOperation>(std::string(assetBundleName)));
}

std::shared_ptr<AssetBundleLoadAssetOperation> AssetBundleManager::LoadAssetAsync(
    std::string_view assetBundleName, std::string_view assetName, engine::AssetType type) {
    LoadAssetBundleWithDependencies(assetBundleName);
    return Track(std::make_shared<AssetBundleLoadAssetOperation>(std::string(assetBundleName),
                                                                 std::string(assetName), type));
}

std::shared_ptr<AssetBundleLoadModelOperation> AssetBundleManager::LoadModelAsync(
    std::string_view assetBundleName, std::string_view modelName, std::string_view matName) {
    LoadAssetBundleWithDependencies(assetBundleName);
    return Track(std::make_shared<AssetBundleLoadModelOperation>(
        std::string(assetBundleName), std::string(modelName), std::string(matName)));
}

std::shared_ptr<AssetBundleLoadLevelOperation> AssetBundleManager::LoadLevelAsync(
    std::string_view assetBundleName, std::string_view levelName, bool isAdditive) {
    LoadAssetBundleWithDependencies(assetBundleName);
    return Track(std::make_shared<AssetBundleLoadLevelOperation>(
        std::string(assetBundleName), std::string(levelName), isAdditive));
}

// Callers that use the same combine key share one operation and one set of bundle references: a
// repeated call refreshes the time of last use and takes no new reference.
std::shared_ptr<AssetBundleLoadCombineOperation> AssetBundleManager::LoadCombineAsync(
    std::string_view assetBundleName, std::string_view combineKey) {
    auto& caches = CombineLoadCache::combineCaches();
    const std::string key(combineKey);
    if (auto it = caches.find(key); it != caches.end()) {
        // A copy of the shared pointer, not a reference to the map's entry: it keeps the cache
        // alive between the erase and the Unload below.
        const auto cache = it->second;
        if (cache->abOp != nullptr && !cache->abOp->downloadingError()) {
            cache->lastRefTime = engine::Time::realtimeSinceStartup();
            return cache->abOp;
        }
        // A failed operation is not handed out again: its cache goes, with its reference.
        caches.erase(it);
        cache->Unload();
    }
    LoadAssetBundleWithDependencies(assetBundleName);
    auto cache = std::make_shared<CombineLoadCache>();
    cache->lastRefTime = engine::Time::realtimeSinceStartup();
    // Has to precede the construction of the operation, whose constructor finds its cache in this
    // map. In the other order its weak pointer would stay empty, and Update would give up without
    // requesting anything.
    caches[key] = cache;
    cache->abOp =
        std::make_shared<AssetBundleLoadCombineOperation>(std::string(assetBundleName), key);
    return Track(cache->abOp);
}

void AssetBundleManager::ReleaseCombineCache(float obsoleteTime) {
    CombineLoadCache::Clear(obsoleteTime);
}

// Starts no fetch, unlike LoadLevelAsync, so a scene that lives in a bundle needs that bundle open
// beforehand.
bool AssetBundleManager::LoadLevelSync(std::string_view sceneName) {
    return engine::SceneManager::LoadScene(sceneName);
}

// Bundle and dependencies are referenced together on every call: loading A again, when it depends
// on B, raises both counts by one. UnloadAssetBundle walks the same cached list to lower them.
void AssetBundleManager::LoadAssetBundleWithDependencies(std::string_view assetBundleName) {
    const std::string name = Registry().s_currentVariants ? RemapVariantName(assetBundleName)
                                                          : std::string(assetBundleName);
    LoadAssetBundleInternal(name);
    LoadDependenciesInternal(name);
}

// Adds a reference to a bundle that is open or on its way and tells whether there was one.
// References gathered during a fetch are not lost, as UpdateFetches copies the count into the
// opened bundle.
bool AssetBundleManager::ReferenceExisting(const std::string& assetBundleName) {
    BundleRegistry& registry = Registry();
    if (const auto open = registry.s_loadedAssetBundles.find(assetBundleName);
        open != registry.s_loadedAssetBundles.end()) {
        open->second->referencedCount += 1;
        return true;
    }
    if (const auto fetch = registry.s_downloadingInfos.find(assetBundleName);
        fetch != registry.s_downloadingInfos.end()) {
        fetch->second->referencedCount += 1;
        return true;
    }
    return false;
}

void AssetBundleManager::AddFetch(const std::string& assetBundleName,
                                  std::unique_ptr<DownloadingInfo> info) {
    // A second entry under one key would leave a key without its entry once the first
    // finished, and the unload pass would walk into it.
    if (ReferenceExisting(assetBundleName)) {
        return;
    }
    BundleRegistry& registry = Registry();
    registry.s_downloadingInfos.emplace(assetBundleName, std::move(info));
    registry.s_downloadingInfoKeys.push_back(assetBundleName);
}

// Chooses where a bundle comes from by comparing the hashes in its record with the remote one, the
// wanted version. With persistent, local and remote as A, B, A it is read from the persistent
// folder, with B, A, A from the built-in files, and with B, C, A it is downloaded.
void AssetBundleManager::LoadAssetBundleInternal(const std::string& assetBundleName) {
    if (ReferenceExisting(assetBundleName)) {
        return;
    }
    const AssetBundleFileInfo* record = AssetBundleFileInfo::GetFileInfo(assetBundleName);
    if (record == nullptr) {
        return;
    }
    const std::string& localUrl = Registry().s_localDownloadingURL;
    auto info = std::make_unique<DownloadingInfo>();
    // Tested first, so the persistent copy is preferred when both copies on the device are
    // current.
    if (record->persistent == record->remote) {
        info->path = GetPersistentDataPath(assetBundleName);
        info->abReq = engine::AssetBundleCreateRequest::LoadFromFileAsync(info->path);
    } else if (record->local == record->remote) {
        // Encrypted built-in files lie under the name that EncryptPath returns and are read as
        // plain files; isEncrypt marks the fetch accordingly.
        if (BuiltinResEncrypt::enable()) {
            info->isEncrypt = true;
            info->path = localUrl + BuiltinResEncrypt::EncryptPath(assetBundleName);
            info->www = engine::WWW::LoadFile(info->path);
        } else {
            info->path = localUrl + assetBundleName;
            info->www = engine::WWW::LoadFromCacheOrDownload(info->path, record->local, 0);
        }
    } else {
        info->path = GetRemoteDownloadUrl(assetBundleName, record->remote);
        // No bigger than the size file says it is (0: not known).
        engine::WebLimits limits;
        // The clamp comes before the cast because a negative size would wrap: -1 would turn into
        // 18446744073709551615 and not into 0.
        limits.maxBytes = static_cast<uint64_t>(std::max<int64_t>(record->size, 0));
        info->www = engine::WWW::LoadFromCacheOrDownload(info->path, record->remote, 0, limits);
    }
    AddFetch(assetBundleName, std::move(info));
}

// Returns a pointer into the cache, or null when there is neither a cached list nor a manifest. A
// bundle without dependencies gets an empty list, which is cached as well, so the manifest is
// asked once for each name.
const std::vector<std::string>* AssetBundleManager::Dependencies(
    const std::string& assetBundleName) {
    BundleRegistry& registry = Registry();
    if (const auto cached = registry.s_dependencies.find(assetBundleName);
        cached != registry.s_dependencies.end()) {
        return &cached->second;
    }
    if (!registry.s_manifest) {
        return nullptr;
    }
    std::vector<std::string> dependencies =
        registry.s_manifest->GetAllDependencies(assetBundleName);
    // Remapped before caching, so that loading, the check for open dependencies and unloading all
    // use the same final names.
    if (registry.s_currentVariants) {
        for (std::string& dependency : dependencies) {
            dependency = RemapVariantName(dependency);
        }
    }
    return &registry.s_dependencies.emplace(assetBundleName, std::move(dependencies)).first->second;
}

// Walks this bundle's list alone and does not ask for the lists of its dependencies, so the
// manifest's list has to be complete in itself.
void AssetBundleManager::LoadDependenciesInternal(const std::string& assetBundleName) {
    const std::vector<std::string>* dependencies = Dependencies(assetBundleName);
    if (dependencies == nullptr) {
        return;
    }
    // Copied: referencing can fill the cache and move its lists.
    const std::vector<std::string> names = *dependencies;
    for (const std::string& dependency : names) {
        LoadAssetBundleInternal(dependency);
    }
}

// Gives the bundle only when it and all its cached dependencies are open. Null with error set
// means failure, null without it means still waiting. process first follows the bundle's own
// fetch, then starts over as the share of open dependencies. error is written on failure and
// otherwise left alone, so an old value in the caller's variable survives.
LoadedAssetBundle* AssetBundleManager::GetLoadedAssetBundle(std::string_view assetBundleName,
                                                            std::optional<std::string>& error,
                                                            float& process) {
    BundleRegistry& registry = Registry();
    process = 0.0f;
    const std::string_view name = assetBundleName;
    if (const auto failed = registry.s_downloadingErrors.find(name);
        failed != registry.s_downloadingErrors.end()) {
        error = failed->second;
        return nullptr;
    }
    const auto open = registry.s_loadedAssetBundles.find(name);
    if (open == registry.s_loadedAssetBundles.end()) {
        if (const auto fetch = registry.s_downloadingInfos.find(name);
            fetch != registry.s_downloadingInfos.end()) {
            process = fetch->second->progress();
        }
        return nullptr;
    }
    const auto cached = registry.s_dependencies.find(name);
    // No list, or an empty one, means there is nothing further to wait for, and the bundle is
    // ready as soon as it is open.
    if (cached != registry.s_dependencies.end() && !cached->second.empty()) {
        size_t openCount = 0;
        for (const std::string& dependency : cached->second) {
            // One failed dependency fails the whole bundle, and the caller receives the
            // dependency's error as its own.
            if (const auto failed = registry.s_downloadingErrors.find(dependency);
                failed != registry.s_downloadingErrors.end()) {
                error = failed->second;
                return nullptr;
            }
            openCount += registry.s_loadedAssetBundles.contains(dependency) ? 1 : 0;
        }
        // With two of three dependencies open this is 2 / 3, about 0.67, and the bundle is still
        // withheld. The empty() test above keeps the divisor from being zero.
        process = static_cast<float>(openCount) / static_cast<float>(cached->second.size());
        return openCount == cached->second.size() ? open->second.get() : nullptr;
    }
    process = 1.0f;
    return open->second.get();
}

// Closes nothing by itself; that is left to UnloadUnusedAssets, so a bundle released and requested
// again in between need not be opened a second time. It reads the cached list directly and not
// through Dependencies, so releasing never creates a new list.
void AssetBundleManager::UnloadAssetBundle(std::string_view assetBundleName) {
    BundleRegistry& registry = Registry();
    const std::string name(assetBundleName);
    UnloadAssetBundleInternal(name);
    if (const auto cached = registry.s_dependencies.find(name);
        cached != registry.s_dependencies.end()) {
        const std::vector<std::string> names = cached->second;
        for (const std::string& dependency : names) {
            UnloadAssetBundleInternal(dependency);
        }
    }
}

void AssetBundleManager::UnloadAssetBundleInternal(const std::string& assetBundleName) {
    std::optional<std::string> error;
    float process = 0.0f;
    LoadedAssetBundle* loaded = GetLoadedAssetBundle(assetBundleName, error, process);
    if (loaded == nullptr) {
        return;
    }
    // The count stops at zero: one release too many is logged and does not eat up a reference
    // taken later.
    if (loaded->referencedCount > 0) {
        loaded->referencedCount -= 1;
    } else {
        engine::Log::Warning("UnloadAssetBundleInternal {} referencedCount already zero",
                             assetBundleName);
    }
}

// Closes the open bundles that nobody references any more, the newest first, as the registry's
// destructor does.
void AssetBundleManager::UnloadUnusedAssets() {
    BundleRegistry& registry = Registry();
    // Runs before the scan, so that any count it lowers is already seen below.
    AssetBundleReferenceBind::UnloadUnusedAssets();
    // Counting down allows erasing on the way: removing index 1 of A, B, C moves C to 1, which has
    // been visited, and the next index 0 is still A.
    for (size_t i = registry.s_loadedAssetBundleKeys.size(); i-- > 0;) {
        // A copy, because the key string itself is erased below.
        const std::string name = registry.s_loadedAssetBundleKeys[i];
        const auto it = registry.s_loadedAssetBundles.find(name);
        if (it->second->referencedCount <= 0) {
            // Taken out of the map and the key list before it is unloaded, so that code reached
            // from Unload no longer finds a bundle that is closing.
            std::unique_ptr<LoadedAssetBundle> loaded = std::move(it->second);
            registry.s_loadedAssetBundles.erase(it);
            registry.s_loadedAssetBundleKeys.erase(registry.s_loadedAssetBundleKeys.begin() +
                                                   static_cast<std::ptrdiff_t>(i));
            loaded->Unload();
        }
    }
}

// Swaps a bundle for the sibling whose variant ranks best. With "ui.hd" and "ui.sd" in the
// manifest and the preference sd, hd, a request for "ui.hd" starts at rank 2, takes "ui.hd" at 1
// and then "ui.sd" at 0, which is returned. Without a manifest the name comes back unchanged.
std::string AssetBundleManager::RemapVariantName(std::string_view assetBundleName) {
    BundleRegistry& registry = Registry();
    if (!registry.s_manifest) {
        return std::string(assetBundleName);
    }
    const std::vector<std::string>& withVariants =
        registry.s_manifest->GetAllAssetBundlesWithVariant();
    // The exact name has to be listed: asking for "ui" when only "ui.hd" exists is not remapped.
    if (std::find(withVariants.begin(), withVariants.end(), assetBundleName) ==
        withVariants.end()) {
        return std::string(assetBundleName);
    }
    const std::string_view base = BeforeFirstDot(assetBundleName);
    const std::vector<std::string> empty;
    const std::vector<std::string>& preferred =
        registry.s_currentVariants ? *registry.s_currentVariants : empty;
    const std::string* best = nullptr;
    size_t bestRank = preferred.size();
    for (const std::string& candidate : withVariants) {
        if (BeforeFirstDot(candidate) != base) {
            continue;
        }
        const auto rank = std::find(preferred.begin(), preferred.end(), VariantPart(candidate));
        const size_t index = static_cast<size_t>(rank - preferred.begin());
        // The strict comparison lets the earlier candidate win a tie. Variants outside the
        // preferences have the index preferred.size() and are never chosen.
        if (rank != preferred.end() && index < bestRank) {
            best = &candidate;
            bestRank = index;
        }
    }
    return best != nullptr ? *best : std::string(assetBundleName);
}

// Covers bundles still being fetched as well. Zero is also the answer for an unknown name, so it
// does not prove that the bundle is open.
int AssetBundleManager::ReferencedCount(std::string_view assetBundleName) {
    BundleRegistry& registry = Registry();
    const std::string name(assetBundleName);
    if (const auto open = registry.s_loadedAssetBundles.find(name);
        open != registry.s_loadedAssetBundles.end()) {
        return open->second->referencedCount;
    }
    if (const auto fetch = registry.s_downloadingInfos.find(name);
        fetch != registry.s_downloadingInfos.end()) {
        return fetch->second->referencedCount;
    }
    return 0;
}

// Moves each finished fetch either to the open bundles or to the errors; the others stay for the
// next frame. The walk runs backwards because finished entries are erased on the way.
void AssetBundleManager::UpdateFetches() {
    BundleRegistry& registry = Registry();
    for (size_t i = registry.s_downloadingInfoKeys.size(); i-- > 0;) {
        // Refers into the key vector, so it is valid up to the erase of that key and must not be
        // used after it.
        const std::string& name = registry.s_downloadingInfoKeys[i];
        const auto it = registry.s_downloadingInfos.find(name);
        DownloadingInfo& info = *it->second;
        const std::string error = info.error();
        // Tested before isDone, so that a fetch that ended with an error is not opened as a
        // bundle.
        if (!error.empty()) {
            registry.s_downloadingErrors.emplace(name, error);
        } else if (info.isDone()) {
            std::unique_ptr<engine::AssetBundle> bundle = info.TakeAssetBundle();
            if (bundle) {
                // The count is taken over from the fetch, including the references added while it
                // was running.
                registry.s_loadedAssetBundles.emplace(
                    name,
                    std::make_unique<LoadedAssetBundle>(std::move(bundle), info.referencedCount,
                                                        info.unloadAllLoadedObjects));
                registry.s_loadedAssetBundleKeys.push_back(name);
            } else {
                registry.s_downloadingErrors.emplace(name, kOpenFailed);
            }
        } else {
            continue;
        }
        // Moved out first, so that the fetch is gone from the registry by the time Dispose runs.
        std::unique_ptr<DownloadingInfo> finished = std::move(it->second);
        registry.s_downloadingInfos.erase(it);
        registry.s_downloadingInfoKeys.erase(registry.s_downloadingInfoKeys.begin() +
                                             static_cast<std::ptrdiff_t>(i));
        finished->Dispose();
    }
}

void AssetBundleManager::UpdateOperations() {
    BundleRegistry& registry = Registry();
    for (size_t i = registry.s_progressingOperations.size(); i-- > 0;) {
        // Held: an operation's update may reach back into the manager.
        const std::shared_ptr<AssetBundleLoadOperation> op = registry.s_progressingOperations[i];
        if (!op->Update()) {
            // Searched for again and not erased at i, because Update may have changed the list and
            // moved the operation. If it has gone already, nothing is left to remove.
            const auto at = std::find(registry.s_progressingOperations.begin(),
                                      registry.s_progressingOperations.end(), op);
            if (at != registry.s_progressingOperations.end()) {
                registry.s_progressingOperations.erase(at);
            }
        }
    }
}

void AssetBundleManager::Update() {
    // Fetches come first, so an operation can find a bundle in the same frame in which it was
    // opened.
    UpdateFetches();
    UpdateOperations();
}

void AssetBundleManager::OnDestroy() {
    BundleRegistry& registry = Registry();
    // A component that has already been replaced must not clear the handle of its successor. Once
    // the handle is cleared, the next Initialize creates a new component.
    if (registry.s_instance.Get() == this) {
        registry.s_instance = {};
    }
}
