#pragma once

#include <string_view>
#include <vector>

#include "engine/archive/AssetBundle.h"
#include "engine/core/Handle.h"

#include "util/MonoSingleton.h"

/// Plays the game's sounds from the audio bundles it is given. So far it only keeps the
/// bundles to search, in registration order. Main thread.
class AudioManager : public MonoSingleton<AudioManager> {
    ENGINE_COMPONENT(AudioManager)

public:
    /// Appends bundle to the search list; a null bundle is refused with a warning. The
    /// bundle stays owned by whoever loaded it; an unloaded one is skipped when searched.
    void AddSearchBundle(engine::AssetBundle* bundle);
    /// Whether any registered bundle holds an asset of that name.
    bool Contains(std::string_view name) const;
    /// Registration order; entries whose bundle is gone read as none.
    const std::vector<engine::Handle<engine::AssetBundle>>& searchBundles() const {
        return m_searchBundles;
    }

    /// Keeps the search bundles, which live for the whole run.
    void Clear() override;

private:
    std::vector<engine::Handle<engine::AssetBundle>> m_searchBundles;
};
