#include "ui/UISound.h"

#include "engine/app/Trace.h"
#include "engine/core/Handle.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

namespace {

struct PlayerState {
    engine::Handle<engine::GameObject> player;
    std::string lastClip;
};

PlayerState& State() {
    static auto* s_state = new PlayerState();
    return *s_state;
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
