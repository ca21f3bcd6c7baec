/*
 * Keeps a per-runtime table of assets by lookup key, with an installed finder as the fallback.
 * Find consults the table, then the finder.
 */
#include "engine/archive/BundleAssets.h"

#include <map>

#include "engine/archive/BundleFormat.h"
#include "engine/core/StateStore.h"

namespace engine {
namespace {

struct BundleAssetsState {
    BundleAssets::Finder finder;
    std::map<std::string, std::shared_ptr<Asset>, std::less<>> added;
};

BundleAssetsState& State() {
    return StateStore::Current().Get<BundleAssetsState>();
}

}  // namespace

void BundleAssets::SetFinder(Finder finder) {
    State().finder = std::move(finder);
}

std::shared_ptr<Asset> BundleAssets::Find(std::string_view name, AssetType type) {
    BundleAssetsState& state = State();
    if (const auto it = state.added.find(BundleFormat::LookupKey(name)); it != state.added.end()) {
        // An added asset of another type does not end the search; the finder may still have one
        // that fits.
        if (it->second->assetType() == type) {
            return it->second;
        }
    }
    return state.finder ? state.finder(name, type) : nullptr;
}

void BundleAssets::Add(std::shared_ptr<Asset> asset) {
    if (asset != nullptr) {
        // Replaces an asset added under the same key. std::move is only a cast, so the name is
        // still readable while the key is built.
        State().added[BundleFormat::LookupKey(asset->name())] = std::move(asset);
    }
}

void BundleAssets::Remove(std::string_view name) {
    BundleAssetsState& state = State();
    if (const auto it = state.added.find(BundleFormat::LookupKey(name)); it != state.added.end()) {
        state.added.erase(it);
    }
}

}  // namespace engine
