/*
 * Plays UI sounds through one audio source per client, which PlayUISE makes when needed and then
 * reuses with a new clip. The clip and the volume are asked from the installed source at each
 * play, so a changed volume is heard from the next sound on.
 */
#include "ui/UISound.h"

#include "engine/app/Trace.h"
#include "engine/core/Handle.h"
#include "engine/core/StateStore.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

namespace {

struct PlayerState {
    engine::Handle<engine::AudioSource> player;
    std::string lastClip;
    UISound::Source source;
};

// Each client plays its own sounds.
PlayerState& Sounds() {
    return engine::StateStore::Current().Get<PlayerState>();
}

}  // namespace

void UISound::SetSource(Source source) {
    Sounds().source = std::move(source);
}

float UISound::seVolume() {
    const PlayerState& state = Sounds();
    return state.source.volume ? state.source.volume() : 0.0f;
}

engine::AudioSource* UISound::player() {
    return Sounds().player.Get();
}

void UISound::PlayUISE(std::string_view clip) {
    PlayerState& state = Sounds();
    // The handle also reads null once the player was destroyed, so a lost one is made again.
    if (state.player.Get() == nullptr) {
        engine::GameObject* go = engine::GameObject::Create("se_ui_internal");
        engine::DontDestroyOnLoad(go);
        auto* source = go->AddComponent<engine::AudioSource>();
        source->SetSpatialBlend(0.0f);
        state.player = source;
    }
    // Recorded before the lookup, so lastClip also names a sound that has no clip.
    state.lastClip = std::string(clip);
    if (engine::Trace::enabled()) {
        engine::Trace::Write("ui_sound", {{"clip", state.lastClip}});
    }
    engine::AudioSource* source = state.player.Get();
    source->Stop();
    source->SetClip(state.source.clip && !clip.empty() ? state.source.clip(clip) : nullptr);
    source->SetVolume(seVolume());
    source->SetSpatialBlend(0.0f);
    if (source->clip() != nullptr) {
        source->Play();
    }
}

const std::string& UISound::lastClip() {
    return Sounds().lastClip;
}
