#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/archive/AssetBundle.h"
#include "engine/core/Handle.h"

#include "util/MonoSingleton.h"

/// Plays the game's sounds from the audio bundles it is given. So far it keeps the bundles
/// to search, in registration order, and the pool of sound-effect players, which track
/// what they would play (there is no mixer yet: a sound lasts until it is stopped or its
/// player is taken for another). Main thread.
class AudioManager : public MonoSingleton<AudioManager> {
    ENGINE_COMPONENT(AudioManager)

public:
    /// One play of a sound effect: the player and the play's own number. The player may be
    /// taken for another sound later; the play then no longer owns it.
    struct SePlay {
        int player = -1;
        uint64_t id = 0;
        explicit operator bool() const { return id != 0; }
    };

    /// Players in the pool; read when the pool first fills.
    static int maxSePoolSize();
    static void SetMaxSePoolSize(int size);

    /// Starts strSE at vPos on a free player, or on the oldest busy one when all are busy
    /// (cutting its sound). An unknown sound is a warning and no play.
    SePlay PlaySE(std::string_view strSE, const glm::vec3& vPos, float delay);
    /// Stops the play, if its player still plays it (and not someone else's sound since).
    void StopSE(const SePlay& play);
    bool IsPlaying(const SePlay& play) const;
    /// What a player plays now ("" when idle).
    const std::string& PlayerClip(int player) const;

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
    struct SePlayer {
        std::string clip;
        glm::vec3 position{0.0f};
        uint64_t playId = 0;  // 0: idle
    };

    std::vector<engine::Handle<engine::AssetBundle>> m_searchBundles;
    std::vector<SePlayer> m_sePlayers;
    std::deque<int> m_seInUse;  // oldest first
    uint64_t m_nextPlayId = 1;
};
