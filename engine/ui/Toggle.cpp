/*
 * Implements on/off switches and groups in which turning one on turns the others off. Changes from
 * clicks go through Set, which can refuse, then updates the state and graphic, has the group
 * switch the others off, and fires its callback last. The group changes its members through
 * SetFromGroup, which applies no group rule and does not call the group back, so the two do not
 * recurse. Toggles register with their group when enabled and leave it when disabled.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(ToggleGroup, Behaviour)
ENGINE_DEFINE_COMPONENT(Toggle, Selectable)

std::vector<Toggle*> ToggleGroup::Members() const {
    // Resolves the stored ids anew on each call and skips toggles that are gone or being
    // destroyed. Callers loop over this copy, so a callback that registers or removes a toggle
    // does not disturb their iteration.
    std::vector<Toggle*> out;
    for (ObjectId id : m_toggles) {
        if (auto* t = dynamic_cast<Toggle*>(ObjectDB::Find(id));
            t != nullptr && !t->isDestroying()) {
            out.push_back(t);
        }
    }
    return out;
}

bool ToggleGroup::AnyTogglesOn() const {
    const auto members = Members();
    return std::any_of(members.begin(), members.end(), [](Toggle* t) { return t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on;
    for (Toggle* t : Members()) {
        if (t->isOn()) {
            on.push_back(t);
        }
    }
    return on;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    for (Toggle* t : Members()) {
        t->SetFromGroup(false, sendCallback);
    }
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    for (Toggle* t : Members()) {
        if (t != toggle) {
            t->SetFromGroup(false, sendCallback);
        }
    }
}

// Unless all may be off, turns on the first registered toggle when none is on, and keeps only the
// first when several are.
void ToggleGroup::EnsureValidState() {
    const auto members = Members();
    if (m_allowSwitchOff || members.empty()) {
        return;
    }
    const auto on = ActiveToggles();
    if (on.empty()) {
        members.front()->SetFromGroup(true, true);
    } else if (on.size() > 1) {
        NotifyToggleOn(on.front(), true);
    }
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    if (toggle != nullptr &&
        std::find(m_toggles.begin(), m_toggles.end(), toggle->instanceId()) == m_toggles.end()) {
        m_toggles.push_back(toggle->instanceId());
    }
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    if (toggle != nullptr) {
        std::erase(m_toggles, toggle->instanceId());
    }
}

void ToggleGroup::ReadFields(const TemplateReader& reader) {
    m_allowSwitchOff = reader.GetBool("allowSwitchOff", m_allowSwitchOff);
}

void ToggleGroup::WriteFields(TemplateWriter& writer) const {
    writer.SetBool("allowSwitchOff", m_allowSwitchOff);
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = m_group.Get()) {
        old->UnregisterToggle(this);
    }
    m_group = group;
    // An inactive toggle only remembers the group; OnEnable registers it later.
    if (group != nullptr && isActiveAndEnabled()) {
        group->RegisterToggle(this);
        if (m_isOn) {
            group->NotifyToggleOn(this);
        }
    }
}

void Toggle::SetGraphic(Graphic* graphic) {
    m_graphic = graphic;
    ShowGraphic();
}

void Toggle::ShowGraphic() {
    if (Graphic* g = m_graphic.Get()) {
        g->CrossFadeColor({1.0f, 1.0f, 1.0f, m_isOn ? 1.0f : 0.0f});
    }
}

void Toggle::Set(bool value, bool sendCallback) {
    if (value == m_isOn) {
        return;
    }
    ToggleGroup* g = m_group.Get();
    const bool grouped = g != nullptr && g->isActiveAndEnabled() && isActiveAndEnabled();
    if (!value && grouped && !g->allowSwitchOff()) {
        return;  // the group must keep one on, and this is the one
    }
    // Set before the group is told, so callbacks of the other toggles already see this one on.
    // Their callbacks come before this one's.
    m_isOn = value;
    ShowGraphic();
    if (value && grouped) {
        g->NotifyToggleOn(this, sendCallback);
    }
    if (sendCallback) {
        m_onValueChanged.Invoke(m_isOn);
    }
}

void Toggle::SetFromGroup(bool value, bool sendCallback) {
    if (value == m_isOn) {
        return;
    }
    m_isOn = value;
    ShowGraphic();
    if (sendCallback) {
        m_onValueChanged.Invoke(m_isOn);
    }
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button == PointerButton::Left && isActiveAndEnabled() && IsInteractable()) {
        // Clicking the toggle that is on does nothing in an active group that forbids switching
        // off, as Set refuses.
        SetIsOn(!m_isOn);
    }
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    ShowGraphic();
    if (ToggleGroup* g = m_group.Get()) {
        g->RegisterToggle(this);
        if (m_isOn) {
            // When several toggles of a group start on, the one enabled last stays on.
            g->NotifyToggleOn(this);
        }
    }
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = m_group.Get()) {
        // The group reference and the on state are kept, so enabling again rejoins with the same
        // state.
        g->UnregisterToggle(this);
    }
    Selectable::OnDisable();
}

void Toggle::ReadFields(const TemplateReader& reader) {
    Selectable::ReadFields(reader);
    // Assigned directly, so reading fires no callback and switches no other toggle off.
    m_isOn = reader.GetBool("isOn", m_isOn);
    if (reader.Has("group")) {
        m_group = reader.GetComponent<ToggleGroup>("group");
    }
    if (reader.Has("graphic")) {
        m_graphic = reader.GetComponent<Graphic>("graphic");
    }
    m_onValueChanged.Read(reader, "onValueChanged");
}

void Toggle::WriteFields(TemplateWriter& writer) const {
    Selectable::WriteFields(writer);
    writer.SetBool("isOn", m_isOn);
    writer.SetComponent("group", m_group.Get());
    writer.SetComponent("graphic", m_graphic.Get());
    m_onValueChanged.Write(writer, "onValueChanged");
}

}  // namespace engine
