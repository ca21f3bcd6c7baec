#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/archive/Asset.h"

namespace engine {

/// Assets that scene content names by asset name (an animator's controller, a scene's
/// navigation mesh), found for the current client: first among those added here, then by
/// the finder that the bundle layer installs (it searches the open bundles). Main thread.
class BundleAssets {
public:
    using Finder = std::function<std::shared_ptr<Asset>(std::string_view name, AssetType type)>;

    static void SetFinder(Finder finder);
    /// Found by name (ASCII case ignored) and type, or nullptr.
    static std::shared_ptr<Asset> Find(std::string_view name, AssetType type);
    template <class T>
    static std::shared_ptr<T> Find(std::string_view name, AssetType type) {
        return std::dynamic_pointer_cast<T>(Find(name, type));
    }
    /// Makes an asset findable under its own name (tools and tests that have no bundles).
    static void Add(std::shared_ptr<Asset> asset);
    static void Remove(std::string_view name);
};

}  // namespace engine
