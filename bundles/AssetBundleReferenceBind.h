#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/scene/GameObject.h"

namespace engine {
class AssetBundle;
}
class AssetBundleLoadOperation;

/// Ties scene objects to the load operation that holds a bundle's references, so the bundle
/// lives while any of them does. Released only in UnloadUnusedAssets. The registry is the
/// current client's. Main thread only.
class AssetBundleReferenceBind {
public:
    struct ReferenceBind {
        std::shared_ptr<AssetBundleLoadOperation> op;
        std::vector<engine::Handle<engine::GameObject>> referenceGos;
    };

    /// With op, it replaces (and unloads) another operation bound under the name. Records go
    /// and returns the operation's bundle (nullptr while it is not open); without any bound
    /// operation returns nullptr and records nothing.
    static engine::AssetBundle* Check(engine::GameObject* go, std::string_view assetBundleName,
                                      std::shared_ptr<AssetBundleLoadOperation> op = nullptr);
    /// Drops users that no longer exist; an entry left without users unloads its operation.
    static void UnloadUnusedAssets();

    static const ReferenceBind* Find(std::string_view assetBundleName);
};
