#include "world/AudioManager.h"

#include <algorithm>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"

ENGINE_DEFINE_COMPONENT(AudioManager, engine::Behaviour)

namespace {

struct AudioSettings {
    int maxSePoolSize = 32;
};

const std::string kIdle;

}  // namespace

int AudioManager::maxSePoolSize() {
    return engine::StateStore::Current().Get<AudioSettings>().maxSePoolSize;
}

void AudioManager::SetMaxSePoolSize(int size) {
    engine::StateStore::Current().Get<AudioSettings>().maxSePoolSize = std::max(1, size);
}

AudioManager::SePlay AudioManager::PlaySE(std::string_view strSE, const glm::vec3& vPos,
                                          float /*delay*/) {
    ENGINE_WARN_IF(!Contains(strSE), SePlay{}, "AudioManager.PlaySE: no sound {}", strSE);
    int player = -1;
    if (static_cast<int>(m_seInUse.size()) < maxSePoolSize()) {
        for (size_t i = 0; i < m_sePlayers.size() && player < 0; ++i) {
            if (m_sePlayers[i].playId == 0) {
                player = static_cast<int>(i);
            }
        }
        if (player < 0) {
            m_sePlayers.emplace_back();
            player = static_cast<int>(m_sePlayers.size()) - 1;
        }
    } else {
        // All busy: the oldest sound is cut and its player taken.
        player = m_seInUse.front();
        m_seInUse.pop_front();
    }
    m_seInUse.push_back(player);
    SePlayer& p = m_sePlayers[static_cast<size_t>(player)];
    p.clip = std::string(strSE);
    p.position = vPos;
    p.playId = m_nextPlayId++;
    return SePlay{player, p.playId};
}

void AudioManager::StopSE(const SePlay& play) {
    if (!IsPlaying(play)) {
        return;
    }
    SePlayer& p = m_sePlayers[static_cast<size_t>(play.player)];
    p.playId = 0;
    p.clip.clear();
    std::erase(m_seInUse, play.player);
}

bool AudioManager::IsPlaying(const SePlay& play) const {
    return play.id != 0 && play.player >= 0 && play.player < static_cast<int>(m_sePlayers.size()) &&
           m_sePlayers[static_cast<size_t>(play.player)].playId == play.id;
}

const std::string& AudioManager::PlayerClip(int player) const {
    return player >= 0 && player < static_cast<int>(m_sePlayers.size())
               ? m_sePlayers[static_cast<size_t>(player)].clip
               : kIdle;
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

void AudioManager::Clear() {
    // The players, the unique sounds and the clip memory are what a clear drops; none is
    // held yet, and the search bundles stay.
}
