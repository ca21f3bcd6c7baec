/*
 * Keeps the client's list of enabled listeners in step with each component's life, and holds the
 * master volume in the same shared audio state.
 */
#include "engine/audio/AudioListener.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioState.h"
#include "engine/core/StateStore.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(AudioListener, Component)

AudioListener::~AudioListener() {
    if (AudioState* state = StateStore::Current().Find<AudioState>()) {
        std::erase(state->listeners, this);
    }
}

float AudioListener::volume() {
    return AudioState::Current().masterVolume;
}

void AudioListener::SetVolume(float volume) {
    // NaN and infinities become silence, negatives become 0, and values above 1 are kept.
    AudioState::Current().masterVolume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
}

void AudioListener::OnEnable() {
    auto& listeners = AudioState::Current().listeners;
    // No listener is listed twice; one enabled again after being disabled joins at the end.
    if (std::find(listeners.begin(), listeners.end(), this) == listeners.end()) {
        listeners.push_back(this);
    }
}

void AudioListener::OnDisable() {
    std::erase(AudioState::Current().listeners, this);
}

}  // namespace engine
