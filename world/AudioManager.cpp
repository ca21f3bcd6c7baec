/*
 * Plays music, pooled effects and one-per-group unique sounds, with clips looked up in the
 * registered bundles. An effect request passes the volume check, the cached clip with its repeat
 * memory and the repeat window, then gets a player from the pool; Update hands finished players
 * back. Music runs beside this on a source of its own: each request takes a number, and a load
 * starts its track only while its number is the newest. Awake creates the pool, so it has to run
 * before effects are played or Clear is called.
 */
#include "world/AudioManager.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/archive/AssetBundleRequest.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

#include "ui/UISound.h"

ENGINE_DEFINE_COMPONENT(AudioManager, engine::Behaviour)

namespace {

// The class-wide settings, per client.
struct AudioManagerSettings {
    float min3dSeDis = 4.0f;
    float max3dSeDis = 8.0f;
    int maxSePoolSize = 32;
    float minGapSameSe = 0.2f;
    float minDisSameSe = 8.0f;
};

// The values live in the current StateStore and not in the manager, so they can be set before a
// manager exists.
AudioManagerSettings& Settings() {
    return engine::StateStore::Current().Get<AudioManagerSettings>();
}

float Clamp01(float value) {
    // NaN and the infinities become 0, which is silence; 1.7 becomes 1 and -0.2 becomes 0.
    // std::clamp alone would let NaN through.
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// An object marked for destruction counts as gone while its pointer is still valid, so a dying
// unique sound does not block its name.
bool Gone(const engine::GameObject* object) {
    return object == nullptr || object->isDestroying();
}

}  // namespace

float AudioManager::min3dSeDis() {
    return Settings().min3dSeDis;
}
void AudioManager::SetMin3dSeDis(float distance) {
    Settings().min3dSeDis = distance;
}
float AudioManager::max3dSeDis() {
    return Settings().max3dSeDis;
}
void AudioManager::SetMax3dSeDis(float distance) {
    Settings().max3dSeDis = distance;
}
int AudioManager::maxSePoolSize() {
    return Settings().maxSePoolSize;
}
void AudioManager::SetMaxSePoolSize(int size) {
    Settings().maxSePoolSize = size;
}
float AudioManager::minGapSameSe() {
    return Settings().minGapSameSe;
}
void AudioManager::SetMinGapSameSe(float seconds) {
    Settings().minGapSameSe = seconds;
}
float AudioManager::minDisSameSe() {
    return Settings().minDisSameSe;
}
void AudioManager::SetMinDisSameSe(float distance) {
    Settings().minDisSameSe = distance;
}

void AudioManager::Awake() {
    MonoSingleton::Awake();
    // The UI's shared player takes its clips and volume from here.
    UISound::SetSource({[](std::string_view name) {
                            // The manager is looked up on each call and not captured, so once it
                            // is gone the UI gets no clip and volume 0 instead of a dangling
                            // pointer.
                            AudioManager* manager = AudioManager::existing();
                            return manager != nullptr ? manager->GetSE(name) : nullptr;
                        },
                        [] {
                            const AudioManager* manager = AudioManager::existing();
                            return manager != nullptr ? manager->seVolume() : 0.0f;
                        }});
    const int capacity = std::max(0, maxSePoolSize());
    m_sePool = std::make_unique<ObjectPool<engine::Handle<engine::AudioSource>>>(
        capacity,
        [] {
            // The distances are read when a player is made. PlaySE does not set them again, so
            // existing pooled players keep the old values after the settings change.
            auto* player = engine::GameObject::Create("se")->AddComponent<engine::AudioSource>();
            player->SetLoop(false);
            player->SetMinDistance(min3dSeDis());
            player->SetMaxDistance(max3dSeDis());
            return engine::Handle<engine::AudioSource>(player);
        },
        nullptr,
        [](engine::Handle<engine::AudioSource>& handle, bool kept) {
            engine::AudioSource* player = handle.Get();
            // A kept player gives up its clip so that it does not refer to audio while idle; one
            // that is not kept is destroyed with its object.
            if (kept) {
                player->Stop();
                player->SetClip(nullptr);
            } else {
                engine::Destroy(player->gameObject());
            }
        });
}

void AudioManager::AddSearchBundle(engine::AssetBundle* bundle) {
    ENGINE_WARN_IF(bundle == nullptr, , "AudioManager.AddSearchBundle: no bundle");
    m_searchBundles.emplace_back(bundle);
}

bool AudioManager::Contains(std::string_view name) const {
    for (const engine::Handle<engine::AssetBundle>& handle : m_searchBundles) {
        const engine::AssetBundle* bundle = handle.Get();
        if (bundle != nullptr && bundle->Contains(name)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<engine::AudioClip> AudioManager::GetSE(std::string_view strSE) {
    if (strSE.empty()) {
        return nullptr;
    }
    for (const engine::Handle<engine::AssetBundle>& handle : m_searchBundles) {
        engine::AssetBundle* bundle = handle.Get();
        if (bundle != nullptr && bundle->Contains(strSE)) {
            // The type is checked before loading, so a name that belongs to another kind of asset
            // ends in the warning below without a load.
            const engine::BundleAssetInfo* info = bundle->FindAsset(strSE);
            auto clip =
                info != nullptr && info->type == engine::AssetType::AudioClip
                    ? bundle->LoadAsset<engine::AudioClip>(strSE, engine::AssetType::AudioClip)
                    : nullptr;
            if (clip != nullptr) {
                return clip;
            }
            break;  // the first bundle that holds the name decides
        }
    }
    engine::Log::Warning("Get SE audio from asset bundle failed: {}", strSE);
    return nullptr;
}

// Only clips that were found are cached. A missing name is searched for and warned about on each
// call, so a bundle registered later can still supply it. The pointer stays valid while other
// names are added, because unordered_map does not move its elements, but not past Clear.
AudioManager::AcInfo* AudioManager::GetAcInfo(std::string_view name) {
    const std::string key(name);
    if (auto it = m_dictAC.find(key); it != m_dictAC.end()) {
        return &it->second;
    }
    auto clip = GetSE(name);
    if (clip == nullptr) {
        return nullptr;
    }
    AcInfo& info = m_dictAC[key];
    info.ac = std::move(clip);
    return &info;
}

// The player returned is already at the end of m_seList, which keeps the list in order of
// allocation with the one to cut in front. With a maxCount of 32 and 32 entries, entry 0 is taken
// out and reused; if its handle is dead, the loop stops at 31 entries and the pool supplies a
// player.
engine::AudioSource* AudioManager::AllocatePlayer() {
    engine::AudioSource* player = nullptr;
    // The oldest busy player is cut when all are busy; one destroyed meanwhile frees a place.
    while (player == nullptr && m_seList.size >= m_sePool->maxCount() && m_seList.size > 0) {
        player = m_seList[0].Get();
        m_seList.RemoveAt(0);
    }
    if (player == nullptr) {
        player = m_sePool->Take().Get();
    }
    if (player == nullptr) {
        return nullptr;
    }
    m_seList.Add(player);
    return player;
}

engine::AudioSource* AudioManager::PlaySE(std::string_view strSE, const glm::vec3& vPos,
                                          float delay) {
    if (strSE.empty() || m_seVolume <= 0.0f) {
        return nullptr;
    }
    AcInfo* info = GetAcInfo(strSE);
    if (info == nullptr) {
        return nullptr;
    }
    if (delay <= 0.0f) {
        const float now = engine::Time::realtimeSinceStartup();
        // Both limits must be undercut for a drop. With the defaults of 0.2 s and 8 units, a
        // repeat after 0.1 s is dropped at 5 units but plays at 10. A dropped repeat leaves time
        // and place as they were, so a steady stream of requests does not stretch the window.
        if (now - info->lastPlayTime < minGapSameSe() &&
            glm::distance(vPos, info->lastPlayPos) < minDisSameSe()) {
            return nullptr;
        }
        info->lastPlayTime = now;
        info->lastPlayPos = vPos;
    }
    engine::AudioSource* player = AllocatePlayer();
    if (player == nullptr) {
        return nullptr;
    }
    player->SetClip(info->ac);
    player->transform()->SetPosition(vPos);
    player->SetVolume(m_seVolume);
    // The player may last have served PlayUISE, which sets 0, so the blend has to be written on
    // each play.
    player->SetSpatialBlend(1.0f);
    player->PlayDelayed(delay > 0.0f ? delay : 0.0f);
    return player;
}

void AudioManager::StopSE(const SePlay& play) {
    if (IsPlaying(play)) {
        // Stopping is enough to free the player: the next Update finds it silent and returns it to
        // the pool.
        play.player->Stop();
    }
}

bool AudioManager::IsPlaying(const SePlay& play) const {
    const engine::AudioSource* player = play.player.Get();
    // The serial noted when the SePlay was built must still be the player's own. A play made from
    // a null source has serial 0 and does not count as playing.
    return player != nullptr && play && player->playSerial() == play.serial && player->isPlaying();
}

void AudioManager::PlayUISE(std::string_view strSE, float delay) {
    if (strSE.empty() || m_seVolume <= 0.0f) {
        return;
    }
    AcInfo* info = GetAcInfo(strSE);
    if (info == nullptr) {
        return;
    }
    if (delay <= 0.0f) {
        const float now = engine::Time::realtimeSinceStartup();
        // lastPlayTime is shared with PlaySE for the same name, so a 3D play a moment ago
        // suppresses this one too. lastPlayPos is left alone, since a flat sound has no place.
        if (now - info->lastPlayTime < minGapSameSe()) {
            return;
        }
        info->lastPlayTime = now;
    }
    engine::AudioSource* player = AllocatePlayer();
    if (player == nullptr) {
        return;
    }
    player->SetClip(info->ac);
    player->SetVolume(m_seVolume);
    player->SetSpatialBlend(0.0f);
    player->PlayDelayed(delay > 0.0f ? delay : 0.0f);
}

bool AudioManager::PlayUnique(std::string_view strSE, const std::string& objectName,
                              bool canReplace, const glm::vec3* vPos, float delay) {
    // Runs backwards so that erasing a dead entry does not shift the ones still to be looked at.
    for (int i = static_cast<int>(m_listUniqueSE.size()) - 1; i >= 0; --i) {
        engine::GameObject* object = m_listUniqueSE[i].Get();
        if (Gone(object)) {
            m_listUniqueSE.erase(m_listUniqueSE.begin() + i);
            continue;
        }
        if (object->name() == objectName) {
            if (!canReplace) {
                return false;
            }
            // The replaced object stays in the list for now; a later call recognises it through
            // Gone and erases it.
            engine::Destroy(object);
            break;
        }
    }
    // An existing sound of this name has been destroyed by now if canReplace is set, so an empty
    // strSE then ends that sound and returns false.
    if (strSE.empty() || m_seVolume <= 0.0f) {
        return false;
    }
    AcInfo* info = GetAcInfo(strSE);
    if (info == nullptr) {
        return false;
    }
    engine::GameObject* object = engine::GameObject::Create(objectName);
    auto* player = object->AddComponent<engine::AudioSource>();
    player->SetClip(info->ac);
    player->SetVolume(m_seVolume);
    // A null vPos means 2D: loop and blend stay as the new component has them, and no removal is
    // scheduled below.
    if (vPos != nullptr) {
        object->transform()->SetPosition(*vPos);
        player->SetLoop(false);
        player->SetMinDistance(min3dSeDis());
        player->SetMaxDistance(max3dSeDis());
        player->SetSpatialBlend(1.0f);
    }
    m_listUniqueSE.emplace_back(object);
    const float wait = delay > 0.0f ? delay : 0.0f;
    player->PlayDelayed(wait);
    if (vPos != nullptr) {
        // The delay counts towards the lifetime: a 2 s clip that starts after 0.5 s is removed
        // after 2.5 s.
        StartRoutine(DestroyAfter(object, info->ac->length() + wait));
    }
    return true;
}

bool AudioManager::PlayUniqueSE(std::string_view strSE, int group, const glm::vec3& vPos,
                                bool canReplace, float delay) {
    return PlayUnique(strSE, "SE_3d_Unique_" + std::to_string(group), canReplace, &vPos, delay);
}

bool AudioManager::PlayUniqueUISE(std::string_view strSE, int group, bool canReplace, float delay) {
    return PlayUnique(strSE, "SE_2d_Unique_" + std::to_string(group), canReplace, nullptr, delay);
}

engine::Routine AudioManager::DestroyAfter(engine::Handle<engine::GameObject> object,
                                           float seconds) {
    // Sound runs on unscaled time, so its end is counted there too (a paused game or a
    // long frame does not keep the object past its sound).
    co_await engine::WaitForSecondsRealtime{seconds};
    // The object may have gone during the wait, through a replacement or Clear, and then there is
    // nothing left to do.
    if (engine::GameObject* alive = object.Get()) {
        engine::Destroy(alive);
    }
}

// If the music object has been destroyed the handle reads null, and a new player is made with the
// volume now in force.
engine::AudioSource* AudioManager::bgSource() {
    if (engine::AudioSource* source = m_bgSource.Get()) {
        return source;
    }
    engine::GameObject* object = engine::GameObject::Create("bg_null");
    engine::DontDestroyOnLoad(object);
    engine::AudioSource* source = object->AddComponent<engine::AudioSource>();
    source->SetVolume(m_bgVolume);
    m_bgSource = source;
    return source;
}

std::shared_ptr<WaitForSignal> AudioManager::PlayBgAsync(const std::string& strBG) {
    // Every request, even one that finishes here, makes the loads before it stale.
    const uint64_t request = ++m_bgRequest;
    if (strBG.empty()) {
        if (engine::AudioSource* music = m_bgSource.Get(); music != nullptr && music->isPlaying()) {
            music->Stop();
        }
        return WaitForSignal::done();
    }
    // The object's name is the record of the current track, because LoadBg renames the object to
    // each track it starts. Renaming it elsewhere would break this test.
    if (engine::AudioSource* music = m_bgSource.Get();
        music != nullptr && music->isPlaying() && music->gameObject()->name() == strBG) {
        return WaitForSignal::done();
    }
    auto signal = std::make_shared<WaitForSignal>();
    engine::RoutineHandle routine = StartRoutine(LoadBg(strBG, signal, request));
    // If LoadBg has completed the signal by the time StartRoutine returns, no handle is stored;
    // otherwise the slot lets a waiter wait on the load itself.
    if (!signal->isDone()) {
        signal->SetCurrent(routine);
    }
    return signal;
}

// The name and the signal are taken by value because the routine lives on after PlayBgAsync has
// returned.
engine::Routine AudioManager::LoadBg(std::string strBG, std::shared_ptr<WaitForSignal> signal,
                                     uint64_t request) {
    std::shared_ptr<engine::AssetBundleRequest> load;
    for (const engine::Handle<engine::AssetBundle>& handle : m_searchBundles) {
        engine::AssetBundle* bundle = handle.Get();
        if (bundle != nullptr && bundle->Contains(strBG)) {
            load = bundle->LoadAssetAsync(strBG, engine::AssetType::AudioClip);
            if (load != nullptr) {
                co_await load;
            }
            // Leaving the loop right after the wait matters: AddSearchBundle may have grown the
            // vector during the load, and that would invalidate the loop's iterators.
            break;
        }
    }
    auto clip =
        load != nullptr ? std::dynamic_pointer_cast<engine::AudioClip>(load->asset()) : nullptr;
    if (clip == nullptr) {
        engine::Log::Warning("Get BG audio from asset bundle failed: {}", strBG);
    } else if (request == m_bgRequest) {
        engine::AudioSource* music = bgSource();
        music->Stop();
        music->SetClip(std::move(clip));
        music->SetVolume(m_bgVolume);
        music->SetLoop(true);
        music->gameObject()->SetName(strBG);
        music->SetSpatialBlend(0.0f);
        music->Play();
    }
    // Reached after a success, a failed load and a stale request alike, so a waiter is released in
    // each case.
    signal->Complete();
}

bool AudioManager::globalEnable() const {
    return engine::AudioListener::volume() > 0.0f;
}

void AudioManager::SetGlobalEnable(bool enable) {
    engine::AudioListener::SetVolume(enable ? 1.0f : 0.0f);
}

void AudioManager::SetSeVolume(float volume) {
    m_seVolume = Clamp01(volume);
}

void AudioManager::SetSeEnable(bool enable) {
    if (enable != seEnable()) {
        m_seVolume = enable ? 0.5f : 0.0f;
    }
}

void AudioManager::SetBgVolume(float volume) {
    m_bgVolume = Clamp01(volume);
    // Without a music player the value is only stored; bgSource applies it when it makes one.
    if (engine::AudioSource* music = m_bgSource.Get()) {
        music->SetVolume(m_bgVolume);
    }
}

void AudioManager::SetBgEnable(bool enable) {
    if (enable != bgEnable()) {
        SetBgVolume(enable ? 0.5f : 0.0f);
    }
}

void AudioManager::Update() {
    // Runs backwards because RemoveAt shifts the later entries. A destroyed player is only dropped
    // from the list, as there is nothing to give back to the pool.
    for (int i = m_seList.size - 1; i >= 0; --i) {
        engine::AudioSource* player = m_seList[i].Get();
        if (player == nullptr) {
            m_seList.RemoveAt(i);
        } else if (!player->isPlaying()) {
            m_seList.RemoveAt(i);
            m_sePool->Return(player);
        }
    }
}

// The objects are destroyed while the lists still name them, and the lists are emptied afterwards.
// DestroyAfter routines still waiting then find a dead handle and do nothing.
void AudioManager::Clear() {
    const auto destroy = [](engine::GameObject* object) {
        if (object != nullptr) {
            if (auto* player = object->GetComponent<engine::AudioSource>()) {
                player->Stop();
            }
            engine::Destroy(object);
        }
    };
    for (const auto& handle : m_sePool->idle()) {
        destroy(handle.Get() != nullptr ? handle.Get()->gameObject() : nullptr);
    }
    for (int i = 0; i < m_seList.size; ++i) {
        destroy(m_seList[i].Get() != nullptr ? m_seList[i].Get()->gameObject() : nullptr);
    }
    for (const auto& handle : m_listUniqueSE) {
        destroy(handle.Get());
    }
    m_sePool->Clear();
    m_seList.Clear();
    m_listUniqueSE.clear();
    m_dictAC.clear();
}
