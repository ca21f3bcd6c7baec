#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/app/Application.h"
#include "engine/archive/BundleFormat.h"
#include "engine/core/Handle.h"
#include "engine/core/Hash128.h"
#include "engine/scene/Behaviour.h"
#include "engine/web/WebLimits.h"

namespace engine {
class BundleManifest;
class WWW;
}  // namespace engine

class AssetBundleLoadOperation;
class AssetBundleLoadAssetOperation;
class AssetBundleLoadManifestOperation;
class AssetBundleLoadLevelOperation;
class AssetBundleLoadModelOperation;
class AssetBundleLoadCombineOperation;
class DownloadingInfo;
class LoadedAssetBundle;

/// Loads bundles by name with everything they depend on, from the persistent folder, the
/// built-in folder or the resource server, as the bundle's hashes decide; counts references
/// and closes only unreferenced bundles, and only in an unload pass. The registries are the
/// current client's (its runtime's state, which closes what is left open when the client
/// ends); the component gives them a per-frame call. Main thread only.
class AssetBundleManager : public engine::Behaviour {
    ENGINE_COMPONENT(AssetBundleManager)

public:
    static const std::string& remoteDownloadingURL();
    static const std::string& localDownloadingURL();
    static const std::optional<std::vector<std::string>>& currentVariants();
    static const std::shared_ptr<engine::BundleManifest>& curAssetBundleManifest();

    /// Creates the "AssetBundleManager" scene object (kept across scene loads) and stores the
    /// two base URLs.
    static void Initialize(std::string remoteUrl, std::string localUrl);
    static void SetManifest(std::shared_ptr<engine::BundleManifest> value);
    static void SetVariants(std::optional<std::vector<std::string>> value);

    /// "Android", "iOS", "Windows" or "OSX"; std::nullopt with the error line
    /// "GetPlatformFolder: " + the platform's name for any other platform.
    static std::optional<std::string> GetPlatformFolder(engine::RuntimePlatform platform);
    /// The built-in data folder as a URL (isFileProtocol) or a path, in the platform's form.
    static std::string GetAppDataPath(bool isFileProtocol);
    static std::string GetPersistentDataPath(std::string_view fileName);
    static std::string GetLocalDownloadUrl(std::string_view fileName);
    /// The remote URLs carry the name percent-encoded, segment by segment.
    static std::string GetRemoteDownloadUrl(std::string_view fileName,
                                            const engine::Hash128& hash128);
    /// With "?t=" and the local time in whole seconds since 0001-01-01, so no cache answers.
    static std::string GetRemoteDownloadUrlRealtime(std::string_view fileName);

    static std::shared_ptr<engine::WWW> LoadLocalFileAsync(std::string_view fileName);
    /// limits bound the download (engine/web/WebLimits.h); none by default.
    static std::shared_ptr<engine::WWW> LoadFromCacheOrDownloadAsync(
        std::string_view fileName, const engine::Hash128& hash128, uint32_t crc,
        const engine::WebLimits& limits = {});
    static std::shared_ptr<AssetBundleLoadManifestOperation> LoadManifestAsync(
        const engine::Hash128& hash128, uint32_t crc, const engine::WebLimits& limits = {});

    static std::shared_ptr<AssetBundleLoadOperation> LoadBundleAsync(
        std::string_view assetBundleName);
    static std::shared_ptr<AssetBundleLoadAssetOperation> LoadAssetAsync(
        std::string_view assetBundleName, std::string_view assetName, engine::AssetType type);
    static std::shared_ptr<AssetBundleLoadModelOperation> LoadModelAsync(
        std::string_view assetBundleName, std::string_view modelName, std::string_view matName);
    static std::shared_ptr<AssetBundleLoadLevelOperation> LoadLevelAsync(
        std::string_view assetBundleName, std::string_view levelName, bool isAdditive);
    /// The operation cached for the combine key (its last use now), or a reference on the
    /// bundle with its dependencies and a new cache and operation (docs/combining.md). A
    /// cached operation that has failed is replaced.
    static std::shared_ptr<AssetBundleLoadCombineOperation> LoadCombineAsync(
        std::string_view assetBundleName, std::string_view combineKey);
    /// Loads a scene at once; its bundle must already be open.
    static bool LoadLevelSync(std::string_view sceneName);
    /// CombineLoadCache::Clear: every cache with obsoleteTime <= 0, else the obsolete ones.
    static void ReleaseCombineCache(float obsoleteTime);

    /// Releases one reference on the bundle and on each of its dependencies.
    static void UnloadAssetBundle(std::string_view assetBundleName);
    /// Closes every bundle without references.
    static void UnloadUnusedAssets();
    /// The bundle once it and every dependency is open; else nullptr with the error of the
    /// bundle or of a failed dependency, and the progress so far.
    static LoadedAssetBundle* GetLoadedAssetBundle(std::string_view assetBundleName,
                                                   std::optional<std::string>& error,
                                                   float& process);

    static std::string RemapVariantName(std::string_view assetBundleName);

    /// Registry views, for tools and tests.
    static const std::vector<std::string>& loadedAssetBundleKeys();
    static const std::vector<std::string>& downloadingInfoKeys();
    static size_t progressingOperationCount();
    static int ReferencedCount(std::string_view assetBundleName);

protected:
    void Update() override;
    void OnDestroy() override;

private:
    static void LoadAssetBundleWithDependencies(std::string_view assetBundleName);
    static void LoadAssetBundleInternal(const std::string& assetBundleName);
    static void LoadDependenciesInternal(const std::string& assetBundleName);
    static const std::vector<std::string>* Dependencies(const std::string& assetBundleName);
    static void UnloadAssetBundleInternal(const std::string& assetBundleName);
    /// One more reference on a bundle that is open or being fetched; false when it is neither.
    static bool ReferenceExisting(const std::string& assetBundleName);
    /// Registers a new fetch; a name already open or in flight takes a reference instead, so
    /// each registry holds a name once.
    static void AddFetch(const std::string& assetBundleName, std::unique_ptr<DownloadingInfo> info);
    static void UpdateFetches();
    static void UpdateOperations();
    template <class Op>
    static std::shared_ptr<Op> Track(std::shared_ptr<Op> op);
};
