#pragma once

#include <memory>
#include <string>

#include "bundles/AssetBundleLoadOperation.h"

namespace engine {
class AssetBundleRequest;
class GameObject;
}  // namespace engine

/// Loads a template object and, optionally, a material for its first renderer.
class AssetBundleLoadModelOperation : public AssetBundleLoadOperation {
public:
    AssetBundleLoadModelOperation(std::string bundleName, std::string modelName,
                                  std::string matName);

    float process() override;
    bool isDone() override;
    bool Update() override;
    /// A new scene object made from the model with the material applied, or nullptr (with a
    /// warning). The argument is not used.
    engine::GameObject* Instantiate(engine::GameObject* old = nullptr);

private:
    std::string m_modelName;
    std::string m_matName;
    std::shared_ptr<engine::AssetBundleRequest> m_modelRequest;
    std::shared_ptr<engine::AssetBundleRequest> m_matRequest;
};
