/*
 * Polls for an open bundle, starts one asset load from it and reports how far both have come.
 * Update returns true while it needs another call and false when it is finished. The manifest
 * variant goes on until its asset has arrived and then passes it to the manager.
 */
#include "bundles/AssetBundleLoadAssetOperation.h"

#include "engine/archive/AssetBundle.h"
#include "engine/archive/AssetBundleRequest.h"
#include "engine/archive/BundleManifest.h"
#include "engine/log/Log.h"

#include "bundles/AssetBundleManager.h"

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(std::string bundleName,
                                                             std::string assetName,
                                                             engine::AssetType type)
    : AssetBundleLoadOperation(std::move(bundleName)),
      m_assetName(std::move(assetName)),
      m_type(type) {}

bool AssetBundleLoadAssetOperation::Update() {
    // An existing request means the load was started, so it is not started twice.
    if (m_request) {
        return false;
    }
    engine::AssetBundle* bundle = LookUp();
    if (bundle == nullptr) {
        // Also keeps a failed operation in the manager's list.
        return true;
    }
    m_request = bundle->LoadAssetAsync(m_assetName, m_type);
    return false;
}

float AssetBundleLoadAssetOperation::process() {
    // With the bundle part at 1 and the request at 0.5 this gives 0.6 + 0.2 = 0.8.
    const float bundlePart = 0.6f * m_wwwProcess;
    return m_request ? bundlePart + 0.4f * m_request->progress() : bundlePart;
}

bool AssetBundleLoadAssetOperation::isDone() {
    if (m_isUnloaded) {
        return true;
    }
    if (m_downloadingError) {
        engine::Log::Error("{}: {} asset={}", *m_downloadingError, m_assetBundleName, m_assetName);
        return true;
    }
    return m_request && m_request->isDone();
}

std::shared_ptr<engine::Asset> AssetBundleLoadAssetOperation::GetAsset() {
    return m_request && m_request->isDone() ? m_request->asset() : nullptr;
}

bool AssetBundleLoadManifestOperation::Update() {
    // The result is ignored because false there only means the load has begun.
    AssetBundleLoadAssetOperation::Update();
    if (m_request && m_request->isDone()) {
        AssetBundleManager::SetManifest(
            std::dynamic_pointer_cast<engine::BundleManifest>(GetAsset()));
        return false;
    }
    return true;
}
