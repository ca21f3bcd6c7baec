#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/archive/AssetBundle.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Handle.h"
#include "engine/routine/Routine.h"
#include "engine/scene/GameObject.h"

#include "util/BetterList.h"
#include "util/MonoSingleton.h"
#include "util/ObjectPool.h"
#include "util/WaitForSignal.h"

/// Plays the game's sounds from the audio bundles it is given: one looping music track,
/// effects placed in the world (3D) or flat for the UI (2D) on a bounded pool of players,
/// and unique sounds of which one per group sounds at a time. A repeat of the same effect
/// that comes too soon and too close is dropped; when every player is busy the oldest is
/// cut. Volumes are held in memory only. Main thread.
class AudioManager : public MonoSingleton<AudioManager> {
    ENGINE_COMPONENT(AudioManager)

public:
    /// One play on an effect player: the player may be taken for another sound later, and
    /// the play then no longer owns it.
    struct SePlay {
        SePlay() = default;
        SePlay(engine::AudioSource* source)  // NOLINT: a play is what PlaySE started
            : player(source), serial(source != nullptr ? source->playSerial() : 0) {}
        engine::Handle<engine::AudioSource> player;
        uint64_t serial = 0;
        explicit operator bool() const { return serial != 0; }
    };

    /// The repeat memory of one effect name.
    struct AcInfo {
        std::shared_ptr<engine::AudioClip> ac;
        /// Real seconds since start-up of the last undelayed play.
        float lastPlayTime = -999.0f;
        glm::vec3 lastPlayPos{-999.0f, -999.0f, -999.0f};
    };

    // Class-wide settings, the client's own (scripts read and write them as static
    // properties). Distances in world units, times in seconds.
    static float min3dSeDis();
    static void SetMin3dSeDis(float distance);
    static float max3dSeDis();
    static void SetMax3dSeDis(float distance);
    /// Effect players; read once, when the manager is created.
    static int maxSePoolSize();
    static void SetMaxSePoolSize(int size);
    static float minGapSameSe();
    static void SetMinGapSameSe(float seconds);
    static float minDisSameSe();
    static void SetMinDisSameSe(float distance);

    /// Appends bundle to the search list; a null bundle is refused with a warning. The
    /// bundle stays owned by whoever loaded it; an unloaded one is skipped when searched.
    void AddSearchBundle(engine::AssetBundle* bundle);
    /// Whether any registered bundle holds an asset of that name.
    bool Contains(std::string_view name) const;
    /// Registration order; entries whose bundle is gone read as none.
    const std::vector<engine::Handle<engine::AssetBundle>>& searchBundles() const {
        return m_searchBundles;
    }
    /// The clip of the first registered bundle that holds the name; none (with a warning
    /// when the name is not empty) when no bundle holds it or that bundle's asset is no clip.
    std::shared_ptr<engine::AudioClip> GetSE(std::string_view strSE);

    /// Plays strSE as looping music. Done at once for an empty name (which stops the
    /// music) and for the track already playing; otherwise done when the clip has loaded
    /// and plays, or failed to (the old track then plays on). Only the newest request
    /// starts its track: an older load that finishes later just completes its signal.
    std::shared_ptr<WaitForSignal> PlayBgAsync(const std::string& strBG);
    /// A 3D effect at vPos; delay (seconds) > 0 starts it later and exempts it from the
    /// repeat window. The player, or nullptr when nothing plays.
    engine::AudioSource* PlaySE(std::string_view strSE, const glm::vec3& vPos, float delay);
    /// Stops the play if its player still plays it (not someone else's sound since).
    void StopSE(const SePlay& play);
    bool IsPlaying(const SePlay& play) const;
    /// A 2D effect; the repeat window counts time only.
    void PlayUISE(std::string_view strSE, float delay);
    /// One 3D sound per group at a time (object "SE_3d_Unique_<group>", destroyed after
    /// its clip). With canReplace false an existing one wins and false is returned.
    bool PlayUniqueSE(std::string_view strSE, int group, const glm::vec3& vPos, bool canReplace,
                      float delay);
    /// As PlayUniqueSE, 2D ("SE_2d_Unique_<group>"), and its object stays after the sound.
    bool PlayUniqueUISE(std::string_view strSE, int group, bool canReplace, float delay);

    /// The master listener volume is above 0; writing sets it to 1 or 0.
    bool globalEnable() const;
    void SetGlobalEnable(bool enable);
    /// Clamped to [0, 1]; for sounds started afterwards.
    float seVolume() const { return m_seVolume; }
    void SetSeVolume(float volume);
    bool seEnable() const { return m_seVolume > 0.0f; }
    /// A change of state sets 0.5 (on) or 0 (off); the current state keeps its volume.
    void SetSeEnable(bool enable);
    /// Clamped to [0, 1]; applies at once to the music.
    float bgVolume() const { return m_bgVolume; }
    void SetBgVolume(float volume);
    bool bgEnable() const { return m_bgVolume > 0.0f; }
    void SetBgEnable(bool enable);

    /// The music player, made on first use (object "bg_null", kept across scene loads).
    engine::AudioSource* bgSource();
    /// Effect players in use, oldest first; idle players in the pool.
    const BetterList<engine::Handle<engine::AudioSource>>& seList() const { return m_seList; }
    const ObjectPool<engine::Handle<engine::AudioSource>>* sePool() const { return m_sePool.get(); }
    const std::unordered_map<std::string, AcInfo>& acInfos() const { return m_dictAC; }
    const std::vector<engine::Handle<engine::GameObject>>& uniqueSounds() const {
        return m_listUniqueSE;
    }

    /// Forgets the players, the unique sounds and the repeat memories, and stops and
    /// destroys those players and sounds so that none plays on without an owner. The
    /// search bundles and the music stay.
    void Clear() override;

protected:
    void Awake() override;
    void Update() override;

private:
    AcInfo* GetAcInfo(std::string_view name);
    engine::AudioSource* AllocatePlayer();
    bool PlayUnique(std::string_view strSE, const std::string& objectName, bool canReplace,
                    const glm::vec3* vPos, float delay);
    engine::Routine LoadBg(std::string strBG, std::shared_ptr<WaitForSignal> signal,
                           uint64_t request);
    engine::Routine DestroyAfter(engine::Handle<engine::GameObject> object, float seconds);

    float m_seVolume = 0.5f;
    engine::Handle<engine::AudioSource> m_bgSource;
    float m_bgVolume = 0.5f;
    std::vector<engine::Handle<engine::AssetBundle>> m_searchBundles;
    std::unordered_map<std::string, AcInfo> m_dictAC;
    std::unique_ptr<ObjectPool<engine::Handle<engine::AudioSource>>> m_sePool;
    BetterList<engine::Handle<engine::AudioSource>> m_seList;
    std::vector<engine::Handle<engine::GameObject>> m_listUniqueSE;
    uint64_t m_bgRequest = 0;  // the newest music request
};
