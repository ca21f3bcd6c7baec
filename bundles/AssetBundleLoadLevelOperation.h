#pragma once

#include <memory>
#include <string>

#include "bundles/AssetBundleLoadOperation.h"

namespace engine {
class AsyncOperation;
}

/// Loads a scene from a bundle once the bundle and its dependencies are open.
class AssetBundleLoadLevelOperation : public AssetBundleLoadOperation {
public:
    AssetBundleLoadLevelOperation(std::string bundleName, std::string levelName, bool isAdditive);

    float process() override;
    bool isDone() override;
    bool Update() override;

private:
    std::string m_levelName;
    bool m_isAdditive;
    std::shared_ptr<engine::AsyncOperation> m_request;
};
