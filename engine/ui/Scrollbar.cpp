/*
 * Places a handle along its parent rectangle by writing the handle's anchors, and turns presses
 * and drags there back into a value from 0 to 1. Pointer handlers first pass the MayDrag check,
 * then work out a new value and hand it to Set, which clamps it, moves the handle and notifies
 * listeners. m_value holds the unsnapped position; value() applies the steps on reading.
 * OnBeginDrag must run before OnDrag, because it stores the grab offset that UpdateDrag subtracts.
 */
#include "engine/ui/Scrollbar.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/TemplateFields.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Scrollbar, Selectable)

int Scrollbar::axis() const {
    // The result indexes glm vectors: 0 is x, 1 is y.
    return m_direction == Direction::LeftToRight || m_direction == Direction::RightToLeft ? 0 : 1;
}

bool Scrollbar::reversed() const {
    // Anchors grow to the right and upwards, so these two directions put value 0 at the far end,
    // where the anchor is 1.
    return m_direction == Direction::RightToLeft || m_direction == Direction::TopToBottom;
}

// Snaps on reading and leaves m_value alone. With 5 steps there are 4 gaps, so 0.3 gives
// round(1.2) / 4 = 0.25. Counts of 0 and 1 mean no snapping, which also avoids dividing by zero.
float Scrollbar::value() const {
    if (m_numberOfSteps > 1) {
        const float steps = static_cast<float>(m_numberOfSteps - 1);
        return std::round(m_value * steps) / steps;
    }
    return m_value;
}

void Scrollbar::Set(float value, bool sendCallback) {
    // The snapped value is taken before the write and compared after it, so movement within one
    // step stays silent. With 5 steps, going from 0.30 to 0.35 reads as 0.25 both times and
    // invokes nothing.
    const float before = this->value();
    m_value = std::clamp(value, 0.0f, 1.0f);
    UpdateVisuals();
    if (sendCallback && this->value() != before) {
        m_onValueChanged.Invoke(this->value());
    }
}

void Scrollbar::SetSize(float size) {
    m_size = std::clamp(size, 0.0f, 1.0f);
    UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int steps) {
    m_numberOfSteps = std::max(0, steps);
    Set(m_value, true);
}

void Scrollbar::SetDirection(Direction direction) {
    m_direction = direction;
    UpdateVisuals();
}

void Scrollbar::SetHandleRect(RectTransform* rect) {
    m_handleRect = rect;
    UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
    RectTransform* handle = m_handleRect.Get();
    if (handle == nullptr) {
        return;
    }
    const int a = axis();
    const float movement = value() * (1.0f - m_size);
    glm::vec2 min = handle->anchorMin();
    glm::vec2 max = handle->anchorMax();
    if (reversed()) {
        min[a] = 1.0f - movement - m_size;
        max[a] = 1.0f - movement;
    } else {
        min[a] = movement;
        max[a] = movement + m_size;
    }
    handle->SetAnchors(min, max);
}

// OnDrag asks this for each event, so a control that stops being interactable in mid-drag stops
// following the pointer.
bool Scrollbar::MayDrag(const PointerEventData& eventData) const {
    return isActiveAndEnabled() && IsInteractable() && eventData.button == PointerButton::Left;
}

// The inverse of UpdateVisuals: the distance of the handle's low edge from the parent's low edge,
// divided by the free travel. In a parent 200 wide with size 0.2 and a handle 40 wide, a pointer
// 100 from the edge with no offset gives (100 - 20) / 160 = 0.5.
void Scrollbar::UpdateDrag(const PointerEventData& eventData) {
    RectTransform* handle = m_handleRect.Get();
    RectTransform* container = handle != nullptr ? handle->parentRect() : nullptr;
    if (container == nullptr) {
        return;
    }
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(
            container, eventData.position, eventData.pressEventCamera(), local)) {
        return;
    }
    const int a = axis();
    const Rect r = container->rect();
    const glm::vec2 handleCentre = local - m_offset - glm::vec2(r.x, r.y);
    const float handleCorner = handleCentre[a] - handle->size()[a] * 0.5f;
    const float remaining = (a == 0 ? r.width : r.height) * (1.0f - m_size);
    // A handle of size 1 fills its parent and has nowhere to go, so the value stays and the
    // division below never sees zero.
    if (remaining <= 0.0f) {
        return;
    }
    const float v = std::clamp(handleCorner / remaining, 0.0f, 1.0f);
    SetValue(reversed() ? 1.0f - v : v);
}

void Scrollbar::OnPointerDown(PointerEventData& eventData) {
    if (!MayDrag(eventData)) {
        return;
    }
    Selectable::OnPointerDown(eventData);
    RectTransform* handle = m_handleRect.Get();
    const Camera* camera = eventData.enterEventCamera();
    // Only a press beside the handle pages; a press on it leaves the value for a drag to change.
    if (handle == nullptr ||
        RectTransformUtility::RectangleContainsScreenPoint(handle, eventData.position, camera)) {
        return;
    }
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(handle, eventData.position,
                                                                  camera, local)) {
        return;
    }
    // One page towards the press: below or left of the handle's centre moves back.
    const float towards = local[axis()] < 0.0f ? -1.0f : 1.0f;
    // Steps from the raw m_value so that small pages add up under snapping. With 3 steps and size
    // 0.2, the first press from 0 stores 0.2, which still reads as 0, and the second stores 0.4,
    // which reads as 0.5.
    SetValue(m_value + towards * (reversed() ? -1.0f : 1.0f) * m_size);
}

void Scrollbar::OnBeginDrag(PointerEventData& eventData) {
    if (!MayDrag(eventData)) {
        return;
    }
    // Zero is kept when the press was outside the handle, and the drag then centres the handle on
    // the pointer.
    m_offset = glm::vec2(0.0f);
    RectTransform* handle = m_handleRect.Get();
    glm::vec2 local;
    if (handle != nullptr &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(
            handle, eventData.pressPosition, eventData.pressEventCamera(), local) &&
        RectTransformUtility::RectangleContainsScreenPoint(handle, eventData.pressPosition,
                                                           eventData.pressEventCamera())) {
        const Rect r = handle->rect();
        // Measured from the handle's centre to the point pressed, so the handle keeps its place
        // under the pointer instead of jumping to centre on it.
        m_offset = local - glm::vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    }
}

void Scrollbar::OnDrag(PointerEventData& eventData) {
    if (MayDrag(eventData)) {
        UpdateDrag(eventData);
    }
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& eventData) {
    eventData.useDragThreshold = false;
}

void Scrollbar::OnEnable() {
    Selectable::OnEnable();
    // ReadFields only stores the fields, so the handle is placed here.
    UpdateVisuals();
}

void Scrollbar::ReadFields(const TemplateReader& reader) {
    Selectable::ReadFields(reader);
    m_value = std::clamp(reader.GetFloat("value", m_value), 0.0f, 1.0f);
    m_size = std::clamp(reader.GetFloat("size", m_size), 0.0f, 1.0f);
    m_numberOfSteps = std::max(0, reader.GetInt("numberOfSteps", m_numberOfSteps));
    const int d = reader.GetInt("direction", static_cast<int>(m_direction));
    // A number outside the enum's 0 to 3 keeps the current direction.
    m_direction = d >= 0 && d <= 3 ? static_cast<Direction>(d) : m_direction;
    if (reader.Has("handleRect")) {
        m_handleRect = reader.GetComponent<RectTransform>("handleRect");
    }
    m_onValueChanged.Read(reader, "onValueChanged");
}

void Scrollbar::WriteFields(TemplateWriter& writer) const {
    Selectable::WriteFields(writer);
    // The raw position is written, not the snapped value(), so a place between two steps is not
    // lost.
    writer.SetFloat("value", m_value);
    writer.SetFloat("size", m_size);
    writer.SetInt("numberOfSteps", m_numberOfSteps);
    writer.SetInt("direction", static_cast<int>(m_direction));
    writer.SetComponent("handleRect", m_handleRect.Get());
    m_onValueChanged.Write(writer, "onValueChanged");
}

}  // namespace engine
