#include "ui/UISound.h"

#include "engine/app/Trace.h"
#include "engine/core/Handle.h"
#include "engine/core/StateStore.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

namespace {

struct PlayerState {
    engine::Handle<engine::GameObject> player;
    std::string lastClip;
};

// Each client plays its own sounds.
PlayerState& State() {
    return engine::StateStore::Current().Get<PlayerState>();
}

}  // namespace

void UISound::PlayUISE(std::string_view clip) {
    PlayerState& state = State();
    if (state.player.Get() == nullptr) {
        engine::GameObject* go = engine::GameObject::Create("se_ui_internal");
        engine::DontDestroyOnLoad(go);
        state.player = go;
    }
    state.lastClip = std::string(clip);
    if (engine::Trace::enabled()) {
        engine::Trace::Write("ui_sound", {{"clip", state.lastClip}});
    }
}

const std::string& UISound::lastClip() {
    return State().lastClip;
}
