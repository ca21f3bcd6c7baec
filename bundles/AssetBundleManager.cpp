#include "bundles/AssetBundleManager.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/log/Log.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/web/AssetBundleCreateRequest.h"
#include "engine/web/WWW.h"

#include "bundles/AssetBundleLoadAssetOperation.h"
#include "bundles/AssetBundleLoadLevelOperation.h"
#include "bundles/AssetBundleLoadModelOperation.h"
#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleReferenceBind.h"
#include "bundles/DownloadingInfo.h"
#include "bundles/LoadedAssetBundle.h"
#include "startup/release/AssetBundleFileInfo.h"
#include "startup/release/BuiltinResEncrypt.h"
#include "startup/release/TimeSync.h"

ENGINE_DEFINE_COMPONENT(AssetBundleManager, engine::Behaviour)

AssetBundleManager::NameMap<std::unique_ptr<DownloadingInfo>>
    AssetBundleManager::s_downloadingInfos;
AssetBundleManager::NameMap<std::unique_ptr<LoadedAssetBundle>>
    AssetBundleManager::s_loadedAssetBundles;
std::vector<std::shared_ptr<AssetBundleLoadOperation>> AssetBundleManager::s_progressingOperations;

namespace {

constexpr const char* kOpenFailed =
    "Create asset bundle from www failed, may be file version or build target not match";

std::string_view BeforeFirstDot(std::string_view name) {
    return name.substr(0, name.find('.'));
}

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
        LoadedAssetBundle* loaded = AssetBundleManager::GetLoadedAssetBundle(key, error, process);
        engine::AssetBundle* bundle = loaded != nullptr ? loaded->assetBundle() : nullptr;
        const engine::BundleAssetInfo* info =
            bundle != nullptr ? bundle->FindAsset(sceneName) : nullptr;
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

}  // namespace

template <class Op>
std::shared_ptr<Op> AssetBundleManager::Track(std::shared_ptr<Op> op) {
    s_progressingOperations.push_back(op);
    return op;
}

void AssetBundleManager::Initialize(std::string remoteUrl, std::string localUrl) {
    if (s_instance.Get() == nullptr) {
        engine::GameObject* go = engine::GameObject::Create("AssetBundleManager");
        s_instance = go->AddComponent<AssetBundleManager>();
        engine::DontDestroyOnLoad(go);
    }
    s_remoteDownloadingURL = std::move(remoteUrl);
    s_localDownloadingURL = std::move(localUrl);
    engine::SceneManager::SetSceneSource(FindSceneInOpenBundles);
}

void AssetBundleManager::SetManifest(std::shared_ptr<engine::BundleManifest> value) {
    s_manifest = std::move(value);
}

void AssetBundleManager::SetVariants(std::optional<std::vector<std::string>> value) {
    s_currentVariants = std::move(value);
}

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
            body = builtin + "!/assets/";
            break;
        case engine::RuntimePlatform::IPhonePlayer:
            prefix = "file://";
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

std::string AssetBundleManager::GetLocalDownloadUrl(std::string_view fileName) {
    return s_localDownloadingURL + std::string(fileName);
}

std::string AssetBundleManager::GetRemoteDownloadUrl(std::string_view fileName,
                                                     const engine::Hash128& hash128) {
    return fmt::format("{}{}?v={}", s_remoteDownloadingURL, fileName, hash128.ToString());
}

std::string AssetBundleManager::GetRemoteDownloadUrlRealtime(std::string_view fileName) {
    return fmt::format("{}{}?t={}", s_remoteDownloadingURL, fileName,
                       TimeSync::LocalSecondsSinceYearOne());
}

std::shared_ptr<engine::WWW> AssetBundleManager::LoadLocalFileAsync(std::string_view fileName) {
    return engine::WWW::LoadFile(GetLocalDownloadUrl(fileName));
}

std::shared_ptr<engine::WWW> AssetBundleManager::LoadFromCacheOrDownloadAsync(
    std::string_view fileName, const engine::Hash128& hash128, uint32_t crc) {
    return engine::WWW::LoadFromCacheOrDownload(GetRemoteDownloadUrl(fileName, hash128), hash128,
                                                crc);
}

std::shared_ptr<AssetBundleLoadManifestOperation> AssetBundleManager::LoadManifestAsync(
    const engine::Hash128& hash128, uint32_t crc) {
    const std::string folder =
        GetPlatformFolder(engine::Application::platform()).value_or(std::string());
    if (!ReferenceExisting(folder)) {
        auto info = std::make_unique<DownloadingInfo>();
        info->path = GetRemoteDownloadUrl(folder, hash128);
        info->www = engine::WWW::LoadFromCacheOrDownload(info->path, hash128, crc);
        info->unloadAllLoadedObjects = false;
        AddFetch(folder, std::move(info));
    }
    return Track(std::make_shared<AssetBundleLoadManifestOperation>(
        folder, std::string(engine::BundleManifest::kAssetName), engine::AssetType::Manifest));
}

std::shared_ptr<AssetBundleLoadOperation> AssetBundleManager::LoadBundleAsync(
    std::string_view assetBundleName) {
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

bool AssetBundleManager::LoadLevelSync(std::string_view sceneName) {
    return engine::SceneManager::LoadScene(sceneName);
}

void AssetBundleManager::LoadAssetBundleWithDependencies(std::string_view assetBundleName) {
    const std::string name =
        s_currentVariants ? RemapVariantName(assetBundleName) : std::string(assetBundleName);
    LoadAssetBundleInternal(name);
    LoadDependenciesInternal(name);
}

bool AssetBundleManager::ReferenceExisting(const std::string& assetBundleName) {
    if (const auto open = s_loadedAssetBundles.find(assetBundleName);
        open != s_loadedAssetBundles.end()) {
        open->second->referencedCount += 1;
        return true;
    }
    if (const auto fetch = s_downloadingInfos.find(assetBundleName);
        fetch != s_downloadingInfos.end()) {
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
    s_downloadingInfos.emplace(assetBundleName, std::move(info));
    s_downloadingInfoKeys.push_back(assetBundleName);
}

void AssetBundleManager::LoadAssetBundleInternal(const std::string& assetBundleName) {
    if (ReferenceExisting(assetBundleName)) {
        return;
    }
    const AssetBundleFileInfo* record = AssetBundleFileInfo::GetFileInfo(assetBundleName);
    if (record == nullptr) {
        return;
    }
    auto info = std::make_unique<DownloadingInfo>();
    if (record->persistent == record->remote) {
        info->path = GetPersistentDataPath(assetBundleName);
        info->abReq = engine::AssetBundleCreateRequest::LoadFromFileAsync(info->path);
    } else if (record->local == record->remote) {
        if (BuiltinResEncrypt::enable()) {
            info->isEncrypt = true;
            info->path = s_localDownloadingURL + BuiltinResEncrypt::EncryptPath(assetBundleName);
            info->www = engine::WWW::LoadFile(info->path);
        } else {
            info->path = s_localDownloadingURL + assetBundleName;
            info->www = engine::WWW::LoadFromCacheOrDownload(info->path, record->local, 0);
        }
    } else {
        info->path = GetRemoteDownloadUrl(assetBundleName, record->remote);
        info->www = engine::WWW::LoadFromCacheOrDownload(info->path, record->remote, 0);
    }
    AddFetch(assetBundleName, std::move(info));
}

const std::vector<std::string>* AssetBundleManager::Dependencies(
    const std::string& assetBundleName) {
    if (const auto cached = s_dependencies.find(assetBundleName); cached != s_dependencies.end()) {
        return &cached->second;
    }
    if (!s_manifest) {
        return nullptr;
    }
    std::vector<std::string> dependencies = s_manifest->GetAllDependencies(assetBundleName);
    if (s_currentVariants) {
        for (std::string& dependency : dependencies) {
            dependency = RemapVariantName(dependency);
        }
    }
    return &s_dependencies.emplace(assetBundleName, std::move(dependencies)).first->second;
}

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

LoadedAssetBundle* AssetBundleManager::GetLoadedAssetBundle(std::string_view assetBundleName,
                                                            std::optional<std::string>& error,
                                                            float& process) {
    process = 0.0f;
    const std::string_view name = assetBundleName;
    if (const auto failed = s_downloadingErrors.find(name); failed != s_downloadingErrors.end()) {
        error = failed->second;
        return nullptr;
    }
    const auto open = s_loadedAssetBundles.find(name);
    if (open == s_loadedAssetBundles.end()) {
        if (const auto fetch = s_downloadingInfos.find(name); fetch != s_downloadingInfos.end()) {
            process = fetch->second->progress();
        }
        return nullptr;
    }
    const auto cached = s_dependencies.find(name);
    if (cached != s_dependencies.end() && !cached->second.empty()) {
        size_t openCount = 0;
        for (const std::string& dependency : cached->second) {
            if (const auto failed = s_downloadingErrors.find(dependency);
                failed != s_downloadingErrors.end()) {
                error = failed->second;
                return nullptr;
            }
            openCount += s_loadedAssetBundles.contains(dependency) ? 1 : 0;
        }
        process = static_cast<float>(openCount) / static_cast<float>(cached->second.size());
        return openCount == cached->second.size() ? open->second.get() : nullptr;
    }
    process = 1.0f;
    return open->second.get();
}

void AssetBundleManager::UnloadAssetBundle(std::string_view assetBundleName) {
    const std::string name(assetBundleName);
    UnloadAssetBundleInternal(name);
    if (const auto cached = s_dependencies.find(name); cached != s_dependencies.end()) {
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
    if (loaded->referencedCount > 0) {
        loaded->referencedCount -= 1;
    } else {
        engine::Log::Warning("UnloadAssetBundleInternal {} referencedCount already zero",
                             assetBundleName);
    }
}

void AssetBundleManager::UnloadUnusedAssets() {
    AssetBundleReferenceBind::UnloadUnusedAssets();
    for (size_t i = s_loadedAssetBundleKeys.size(); i-- > 0;) {
        const std::string name = s_loadedAssetBundleKeys[i];
        const auto it = s_loadedAssetBundles.find(name);
        if (it->second->referencedCount <= 0) {
            std::unique_ptr<LoadedAssetBundle> loaded = std::move(it->second);
            s_loadedAssetBundles.erase(it);
            s_loadedAssetBundleKeys.erase(s_loadedAssetBundleKeys.begin() +
                                          static_cast<std::ptrdiff_t>(i));
            loaded->Unload();
        }
    }
}

std::string AssetBundleManager::RemapVariantName(std::string_view assetBundleName) {
    if (!s_manifest) {
        return std::string(assetBundleName);
    }
    const std::vector<std::string>& withVariants = s_manifest->GetAllAssetBundlesWithVariant();
    if (std::find(withVariants.begin(), withVariants.end(), assetBundleName) ==
        withVariants.end()) {
        return std::string(assetBundleName);
    }
    const std::string_view base = BeforeFirstDot(assetBundleName);
    const std::vector<std::string> empty;
    const std::vector<std::string>& preferred = s_currentVariants ? *s_currentVariants : empty;
    const std::string* best = nullptr;
    size_t bestRank = preferred.size();
    for (const std::string& candidate : withVariants) {
        if (BeforeFirstDot(candidate) != base) {
            continue;
        }
        const auto rank = std::find(preferred.begin(), preferred.end(), VariantPart(candidate));
        const size_t index = static_cast<size_t>(rank - preferred.begin());
        if (rank != preferred.end() && index < bestRank) {
            best = &candidate;
            bestRank = index;
        }
    }
    return best != nullptr ? *best : std::string(assetBundleName);
}

int AssetBundleManager::ReferencedCount(std::string_view assetBundleName) {
    const std::string name(assetBundleName);
    if (const auto open = s_loadedAssetBundles.find(name); open != s_loadedAssetBundles.end()) {
        return open->second->referencedCount;
    }
    if (const auto fetch = s_downloadingInfos.find(name); fetch != s_downloadingInfos.end()) {
        return fetch->second->referencedCount;
    }
    return 0;
}

void AssetBundleManager::UpdateFetches() {
    for (size_t i = s_downloadingInfoKeys.size(); i-- > 0;) {
        const std::string& name = s_downloadingInfoKeys[i];
        const auto it = s_downloadingInfos.find(name);
        DownloadingInfo& info = *it->second;
        const std::string error = info.error();
        if (!error.empty()) {
            s_downloadingErrors.emplace(name, error);
        } else if (info.isDone()) {
            std::unique_ptr<engine::AssetBundle> bundle = info.TakeAssetBundle();
            if (bundle) {
                s_loadedAssetBundles.emplace(name, std::make_unique<LoadedAssetBundle>(
                                                       std::move(bundle), info.referencedCount,
                                                       info.unloadAllLoadedObjects));
                s_loadedAssetBundleKeys.push_back(name);
            } else {
                s_downloadingErrors.emplace(name, kOpenFailed);
            }
        } else {
            continue;
        }
        std::unique_ptr<DownloadingInfo> finished = std::move(it->second);
        s_downloadingInfos.erase(it);
        s_downloadingInfoKeys.erase(s_downloadingInfoKeys.begin() + static_cast<std::ptrdiff_t>(i));
        finished->Dispose();
    }
}

void AssetBundleManager::UpdateOperations() {
    for (size_t i = s_progressingOperations.size(); i-- > 0;) {
        // Held: an operation's update may reach back into the manager.
        const std::shared_ptr<AssetBundleLoadOperation> op = s_progressingOperations[i];
        if (!op->Update()) {
            const auto at =
                std::find(s_progressingOperations.begin(), s_progressingOperations.end(), op);
            if (at != s_progressingOperations.end()) {
                s_progressingOperations.erase(at);
            }
        }
    }
}

void AssetBundleManager::Update() {
    UpdateFetches();
    UpdateOperations();
}

void AssetBundleManager::OnDestroy() {
    if (s_instance.Get() == this) {
        s_instance = {};
    }
}

void AssetBundleManager::Reset() {
    for (auto& [name, info] : s_downloadingInfos) {
        info->Dispose();
    }
    s_downloadingInfos.clear();
    s_downloadingInfoKeys.clear();
    for (size_t i = s_loadedAssetBundleKeys.size(); i-- > 0;) {
        s_loadedAssetBundles.at(s_loadedAssetBundleKeys[i])->Unload();
    }
    s_loadedAssetBundles.clear();
    s_loadedAssetBundleKeys.clear();
    s_downloadingErrors.clear();
    s_dependencies.clear();
    s_progressingOperations.clear();
    s_manifest.reset();
    s_currentVariants.reset();
    s_remoteDownloadingURL.clear();
    s_localDownloadingURL.clear();
    if (AssetBundleManager* instance = s_instance.Get()) {
        engine::DestroyImmediate(instance->gameObject());
    }
    s_instance = {};
}
