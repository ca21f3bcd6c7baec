#pragma once

#include <vector>

#include "engine/core/Handle.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Toggle;

/// At most one of its toggles on; with allowSwitchOff off, exactly one (a click on the
/// one that is on leaves it on, and when the group starts with none on, its first toggle
/// is switched on). Only active, enabled toggles are members.
class ToggleGroup : public Behaviour {
    ENGINE_COMPONENT(ToggleGroup)

public:
    bool allowSwitchOff() const { return m_allowSwitchOff; }
    void SetAllowSwitchOff(bool value) { m_allowSwitchOff = value; }

    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    /// Every member off, even when switching off is not allowed.
    void SetAllTogglesOff(bool sendCallback = true);
    /// Switches the other members off.
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    /// With switching off not allowed: one member on (the first, when none is).
    void EnsureValidState();

    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void Start() override { EnsureValidState(); }

private:
    std::vector<Toggle*> Members() const;

    bool m_allowSwitchOff = false;
    std::vector<ObjectId> m_toggles;
};

/// An on/off control: a left click flips it (when interactable). onValueChanged gets the
/// new state; graphic (a check mark) is shown only while on.
class Toggle : public Selectable, public IPointerClickHandler {
    ENGINE_COMPONENT(Toggle)

public:
    bool isOn() const { return m_isOn; }
    void SetIsOn(bool value) { Set(value, true); }
    void SetIsOnWithoutNotify(bool value) { Set(value, false); }
    ToggleGroup* group() const { return m_group.Get(); }
    void SetGroup(ToggleGroup* group);
    Graphic* graphic() const { return m_graphic.Get(); }
    void SetGraphic(Graphic* graphic);
    UIEvent<bool>& onValueChanged() { return m_onValueChanged; }

    void OnPointerClick(PointerEventData& eventData) override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ToggleGroup;
    /// Turning off is refused when the group needs one on and this is it.
    void Set(bool value, bool sendCallback);
    /// Without the group's rules (the group itself switching members off).
    void SetFromGroup(bool value, bool sendCallback);
    void ShowGraphic();

    bool m_isOn = false;
    Handle<ToggleGroup> m_group;
    Handle<Graphic> m_graphic;
    UIEvent<bool> m_onValueChanged;
};

}  // namespace engine
