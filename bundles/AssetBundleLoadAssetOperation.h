#pragma once

#include <memory>
#include <string>

#include "engine/archive/BundleFormat.h"

#include "bundles/AssetBundleLoadOperation.h"

namespace engine {
class Asset;
class AssetBundleRequest;
}  // namespace engine

/// Loads one asset from a bundle once the bundle and its dependencies are open.
class AssetBundleLoadAssetOperation : public AssetBundleLoadOperation {
public:
    AssetBundleLoadAssetOperation(std::string bundleName, std::string assetName,
                                  engine::AssetType type);

    float process() override;
    bool isDone() override;
    bool Update() override;
    /// The asset once its load is done, else nullptr.
    virtual std::shared_ptr<engine::Asset> GetAsset();
    const std::string& assetName() const { return m_assetName; }

protected:
    std::string m_assetName;
    engine::AssetType m_type;
    std::shared_ptr<engine::AssetBundleRequest> m_request;
};

/// Loads the bundle manifest and makes it the manager's current one.
class AssetBundleLoadManifestOperation : public AssetBundleLoadAssetOperation {
public:
    AssetBundleLoadManifestOperation(std::string bundleName, std::string assetName,
                                     engine::AssetType type)
        : AssetBundleLoadAssetOperation(std::move(bundleName), std::move(assetName), type) {}

    bool Update() override;
};
