#include "bundles/AssetBundleLoadLevelOperation.h"

#include "engine/archive/AssetBundle.h"
#include "engine/log/Log.h"
#include "engine/scene/SceneManager.h"

AssetBundleLoadLevelOperation::AssetBundleLoadLevelOperation(std::string bundleName,
                                                             std::string levelName, bool isAdditive)
    : AssetBundleLoadOperation(std::move(bundleName)),
      m_levelName(std::move(levelName)),
      m_isAdditive(isAdditive) {}

bool AssetBundleLoadLevelOperation::Update() {
    if (m_request) {
        return false;
    }
    if (LookUp() == nullptr) {
        return true;
    }
    // Scenes of open bundles are found by the scene source the manager installs; a missing
    // scene is logged by the scene manager and the operation never completes.
    m_request = engine::SceneManager::LoadSceneAsync(
        m_levelName,
        m_isAdditive ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single);
    return false;
}

float AssetBundleLoadLevelOperation::process() {
    const float bundlePart = 0.6f * m_wwwProcess;
    return m_request ? bundlePart + 0.4f * m_request->progress() : bundlePart;
}

bool AssetBundleLoadLevelOperation::isDone() {
    if (m_isUnloaded) {
        return true;
    }
    if (m_downloadingError) {
        engine::Log::Error("{}: {} level={}", *m_downloadingError, m_assetBundleName, m_levelName);
        return true;
    }
    return m_request && m_request->isDone();
}
