/*
 * Owns one open asset bundle and closes it at the latest when the object is destroyed. The
 * reference count is plain data for the callers to adjust: reaching zero closes nothing here until
 * Unload is called.
 */
#pragma once

#include <memory>

#include "engine/archive/AssetBundle.h"

/// One open bundle with the references held on it.
class LoadedAssetBundle {
public:
    LoadedAssetBundle(std::unique_ptr<engine::AssetBundle> bundle, int count, bool unloadAll)
        : m_assetBundle(std::move(bundle)),
          referencedCount(count),
          unloadAllLoadedObjects(unloadAll) {}
    ~LoadedAssetBundle() { Unload(); }
    LoadedAssetBundle(const LoadedAssetBundle&) = delete;
    LoadedAssetBundle& operator=(const LoadedAssetBundle&) = delete;

    engine::AssetBundle* assetBundle() const { return m_assetBundle.get(); }
    /// Closes the bundle (once) with the unload flag.
    void Unload() {
        if (m_assetBundle) {
            // The flag is read at this moment, so a change made after construction still counts.
            m_assetBundle->Unload(unloadAllLoadedObjects);
            m_assetBundle.reset();
        }
    }

private:
    std::unique_ptr<engine::AssetBundle> m_assetBundle;

public:
    int referencedCount;
    bool unloadAllLoadedObjects;
};
