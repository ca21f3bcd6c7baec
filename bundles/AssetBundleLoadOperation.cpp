/*
 * Base of the bundle operations, and itself the one that waits for just a bundle. LookUp asks the
 * manager for the bundle and, in passing, refreshes the error and the progress that process and
 * isDone report. Unload gives the references back at most once, guarded by m_isUnloaded; from then
 * on isDone is true, so nobody keeps waiting.
 */
#include "bundles/AssetBundleLoadOperation.h"

#include "engine/log/Log.h"

#include "bundles/AssetBundleManager.h"
#include "bundles/LoadedAssetBundle.h"

AssetBundleLoadOperation::AssetBundleLoadOperation(std::string assetBundleName)
    : m_assetBundleName(std::move(assetBundleName)) {}

engine::AssetBundle* AssetBundleLoadOperation::LookUp() {
    LoadedAssetBundle* loaded = AssetBundleManager::GetLoadedAssetBundle(
        m_assetBundleName, m_downloadingError, m_wwwProcess);
    return loaded != nullptr ? loaded->assetBundle() : nullptr;
}

engine::AssetBundle* AssetBundleLoadOperation::assetBundle() {
    return LookUp();
}

float AssetBundleLoadOperation::process() {
    return m_wwwProcess;
}

bool AssetBundleLoadOperation::isDone() {
    if (m_isUnloaded) {
        return true;
    }
    if (m_downloadingError) {
        engine::Log::Error("{}: {}", *m_downloadingError, m_assetBundleName);
        return true;
    }
    return LookUp() != nullptr;
}

bool AssetBundleLoadOperation::Update() {
    return LookUp() == nullptr;
}

bool AssetBundleLoadOperation::Unload() {
    if (m_isUnloaded) {
        return false;
    }
    m_isUnloaded = true;
    AssetBundleManager::UnloadAssetBundle(m_assetBundleName);
    return true;
}
