/*
 * Plays a group of tweens in the direction its toggle gives. Start subscribes DoToggle and then
 * calls it once with the present state, because the toggle reports only later changes. Without a
 * toggle on the same object nothing is subscribed, though DoToggle can still be called directly.
 */
#include "ui/widgets/ToggleTween.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(ToggleTween, engine::Behaviour)

void ToggleTween::Start() {
    engine::Toggle* toggle = gameObject()->GetComponent<engine::Toggle>();
    if (toggle == nullptr) {
        return;
    }
    m_toggle = toggle;
    m_listener = toggle->onValueChanged().AddListener([this](bool isOn) { DoToggle(isOn); });
    DoToggle(toggle->isOn());
}

void ToggleTween::OnDestroy() {
    // The listener captures this, so it must not outlive the component.
    if (engine::Toggle* toggle = m_toggle.Get(); toggle != nullptr && m_listener >= 0) {
        toggle->onValueChanged().RemoveListener(m_listener);
    }
    m_listener = -1;
}

void ToggleTween::DoToggle(bool state) {
    // The first call fixes the list of tweens, so a target changed afterwards has no effect; the
    // group is compared anew at each call.
    m_tweens.ForEach(target.Get() != nullptr ? target.Get() : transform(), group,
                     [state](engine::Tweener& tween) { tween.Play(state); });
}

void ToggleTween::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    if (engine::GameObject* node = reader.GetObject("target")) {
        target = node->transform();
    }
    group = reader.GetInt("group", group);
}

void ToggleTween::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetObject("target", target.Get() != nullptr ? target->gameObject() : nullptr);
    writer.SetInt("group", group);
}
