/*
 * Tracks whether a control is pressed, hovered, selected or disabled, and tints its target graphic
 * to match. The pointer and selection handlers each set or clear one flag and call ApplyState,
 * which picks a single state from all the flags and fades the graphic to that state's colour.
 * Canvas groups above can change the outcome without any call to this class, so ApplyState also
 * runs from LateUpdate. Derived controls call the base handlers to keep these flags up to date.
 */
#include "engine/ui/Selectable.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"

namespace engine {
namespace {

// The current colour serves as the default, so a missing key leaves it unchanged.
void ReadColor(const TemplateReader& reader, const char* key, glm::vec4& color) {
    color = reader.GetVec4(key, color);
}

}  // namespace

ENGINE_DEFINE_COMPONENT(Selectable, Behaviour)

void Selectable::SetInteractable(bool value) {
    if (value == m_interactable) {
        return;
    }
    m_interactable = value;
    if (!value) {
        // A control switched off mid-press is not pressed any more.
        m_pointerDown = false;
        EventSystem* es = EventSystem::current();
        // The selection is dropped only if this object holds it, so switching off one control does
        // not deselect another.
        if (es != nullptr && es->currentSelectedGameObject() == gameObject()) {
            es->SetSelectedGameObject(nullptr);
        }
    }
    ApplyState();
}

bool Selectable::IsInteractable() const {
    return m_interactable && CanvasGroup::AllowsInteraction(transform());
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    m_targetGraphic = graphic;
    ApplyState();
}

// The order of the tests is the priority. A press also selects the control, usually with the
// pointer still inside, so all three flags can be set: it shows Pressed while held and Selected
// after release, and Highlighted only once it is deselected.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) {
        return SelectionState::Disabled;
    }
    if (m_pointerDown) {
        return SelectionState::Pressed;
    }
    if (m_selected) {
        return SelectionState::Selected;
    }
    if (m_pointerInside) {
        return SelectionState::Highlighted;
    }
    return SelectionState::Normal;
}

void Selectable::ApplyState() {
    Graphic* g = m_targetGraphic.Get();
    if (g == nullptr || m_transition != Transition::ColorTint) {
        return;
    }
    glm::vec4 tint = m_colors.normalColor;
    // An inactive or disabled component gets the normal tint; the Disabled colour is for one that
    // is active but not interactable.
    switch (isActiveAndEnabled() ? currentSelectionState() : SelectionState::Normal) {
        case SelectionState::Normal:
            break;
        case SelectionState::Highlighted:
            tint = m_colors.highlightedColor;
            break;
        case SelectionState::Pressed:
            tint = m_colors.pressedColor;
            break;
        case SelectionState::Selected:
            tint = m_colors.selectedColor;
            break;
        case SelectionState::Disabled:
            tint = m_colors.disabledColor;
            break;
    }
    // The multiplier scales alpha as well as the colour: a disabled alpha of 0.5 with a multiplier
    // of 2 becomes 1.0.
    g->CrossFadeColor(tint * m_colors.colorMultiplier);
}

// Only asks the event system for the selection. m_selected is not touched here; it changes in
// OnSelect and OnDeselect.
void Selectable::Select() {
    EventSystem* es = EventSystem::current();
    if (es != nullptr && IsInteractable()) {
        es->SetSelectedGameObject(gameObject());
    }
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left || !IsInteractable()) {
        return;
    }
    Select();
    m_pointerDown = true;
    ApplyState();
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left) {
        return;
    }
    // Cleared without asking IsInteractable, so a control whose canvas group was blocked in
    // mid-press does not stay pressed.
    m_pointerDown = false;
    ApplyState();
}

void Selectable::OnPointerEnter(PointerEventData& /*eventData*/) {
    // Recorded even while the control is not interactable, so the highlight is right as soon as it
    // becomes interactable again.
    m_pointerInside = true;
    ApplyState();
}

void Selectable::OnPointerExit(PointerEventData& /*eventData*/) {
    m_pointerInside = false;
    ApplyState();
}

void Selectable::OnSelect() {
    m_selected = true;
    ApplyState();
}

void Selectable::OnDeselect() {
    m_selected = false;
    ApplyState();
}

void Selectable::Awake() {
    // A graphic that was already assigned wins; the one on the same object is only the fallback.
    if (m_targetGraphic.Get() == nullptr) {
        m_targetGraphic = gameObject()->GetComponent<Graphic>();
    }
}

void Selectable::OnDisable() {
    // Both pointer flags are dropped so that the control does not come back pressed or hovered
    // when it is enabled again.
    m_pointerDown = false;
    m_pointerInside = false;
    ApplyState();
}

void Selectable::ReadFields(const TemplateReader& reader) {
    m_interactable = reader.GetBool("interactable", m_interactable);
    if (reader.Has("targetGraphic")) {
        m_targetGraphic = reader.GetComponent<Graphic>("targetGraphic");
    }
    // Zero means None and any other number is read as ColorTint.
    m_transition = reader.GetInt("transition", static_cast<int>(m_transition)) == 0
                       ? Transition::None
                       : Transition::ColorTint;
    if (reader.Has("colors")) {
        // The colours sit in a nested object, so they need a reader of their own, which shares the
        // outer reader's paths.
        const TemplateReader colors(reader.fields()["colors"], reader.paths());
        ReadColor(colors, "normalColor", m_colors.normalColor);
        ReadColor(colors, "highlightedColor", m_colors.highlightedColor);
        ReadColor(colors, "pressedColor", m_colors.pressedColor);
        ReadColor(colors, "selectedColor", m_colors.selectedColor);
        ReadColor(colors, "disabledColor", m_colors.disabledColor);
        m_colors.colorMultiplier = colors.GetFloat("colorMultiplier", m_colors.colorMultiplier);
    }
}

void Selectable::WriteFields(TemplateWriter& writer) const {
    writer.SetBool("interactable", m_interactable);
    writer.SetComponent("targetGraphic", m_targetGraphic.Get());
    writer.SetInt("transition", static_cast<int>(m_transition));
    auto colors = TemplateWriter::Json::object();
    TemplateWriter sub(colors, writer.paths());
    sub.SetVec4("normalColor", m_colors.normalColor);
    sub.SetVec4("highlightedColor", m_colors.highlightedColor);
    sub.SetVec4("pressedColor", m_colors.pressedColor);
    sub.SetVec4("selectedColor", m_colors.selectedColor);
    sub.SetVec4("disabledColor", m_colors.disabledColor);
    sub.SetFloat("colorMultiplier", m_colors.colorMultiplier);
    // The move has to follow the last write through sub, which fills this local object.
    writer.fields()["colors"] = std::move(colors);
}

}  // namespace engine
