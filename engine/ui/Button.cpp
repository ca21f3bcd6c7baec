/*
 * Turns a left click into the button's event: OnPointerClick hands left clicks to Press, which
 * invokes onClick only while the button is active, enabled and interactable; other pointer buttons
 * are ignored.
 */
#include "engine/ui/Button.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Button, Selectable)

void Button::Press() {
    if (isActiveAndEnabled() && IsInteractable()) {
        m_onClick.Invoke();
    }
}

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button == PointerButton::Left) {
        Press();
    }
}

void Button::ReadFields(const TemplateReader& reader) {
    Selectable::ReadFields(reader);
    m_onClick.Read(reader, "onClick");
}

void Button::WriteFields(TemplateWriter& writer) const {
    Selectable::WriteFields(writer);
    m_onClick.Write(writer, "onClick");
}

}  // namespace engine
