#pragma once

#include <memory>
#include <string>

#include "engine/archive/AssetBundle.h"

namespace engine {

/// Opens a bundle file from disk in the background. Main thread only.
class AssetBundleCreateRequest {
public:
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(std::string path);
    ~AssetBundleCreateRequest();

    bool isDone() const;
    float progress() const;
    /// nullptr when the file is missing or not a bundle (the reason is in error()).
    AssetBundle* assetBundle();
    std::unique_ptr<AssetBundle> TakeAssetBundle();
    const std::string& error() const;

private:
    struct State;
    std::unique_ptr<State> m_impl;
    AssetBundleCreateRequest();
};

}  // namespace engine
