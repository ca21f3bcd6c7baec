#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

/// A control that fires onClick on a left click while it is active and interactable.
class Button : public Selectable, public IPointerClickHandler {
    ENGINE_COMPONENT(Button)

public:
    UIEvent<>& onClick() { return m_onClick; }
    /// Fires onClick as a click would (nothing when inactive or not interactable).
    void Press();

    void OnPointerClick(PointerEventData& eventData) override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

private:
    UIEvent<> m_onClick;
};

}  // namespace engine
