/*
 * Maps a value between two limits to a fraction of a track, shows it with a fill and a handle, and
 * turns pointer positions on the track back into a value. Pointer input goes through UpdateDrag
 * and SetNormalizedValue to Set, which clamps, stores, redraws and then notifies. Changes to the
 * limits or to whole numbers go through Set as well, so the value always follows the new rules.
 * OnPointerDown must come before OnDrag, since it sets the grab offset for the whole gesture.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Slider, Selectable)

int Slider::axis() const {
    return m_direction == Direction::LeftToRight || m_direction == Direction::RightToLeft ? 0 : 1;
}

bool Slider::reversed() const {
    // In these directions the minimum lies at the right or top end, so fractions are flipped to 1
    // - n for drawing and again for input.
    return m_direction == Direction::RightToLeft || m_direction == Direction::TopToBottom;
}

float Slider::ClampValue(float value) const {
    // The limits may be given in either order. Sorting them keeps std::clamp valid, as its
    // behaviour is undefined when the lower bound exceeds the upper.
    float v = std::clamp(value, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
    if (m_wholeNumbers) {
        v = std::round(v);
    }
    return v;
}

void Slider::Set(float value, bool sendCallback) {
    const float v = ClampValue(value);
    if (v == m_value) {
        // An unchanged value can still need redrawing: raising the maximum from 10 to 20 with a
        // value of 5 moves the fraction from 0.5 to 0.25.
        UpdateVisuals();
        return;
    }
    m_value = v;
    UpdateVisuals();
    if (sendCallback) {
        m_onValueChanged.Invoke(v);
    }
}

void Slider::SetMinValue(float value) {
    // The limit is stored first so that Set clamps against it. A value of 3 with a new minimum of
    // 5 becomes 5, and listeners are told.
    m_minValue = value;
    Set(m_value, true);
}

void Slider::SetMaxValue(float value) {
    m_maxValue = value;
    Set(m_value, true);
}

void Slider::SetWholeNumbers(bool value) {
    m_wholeNumbers = value;
    Set(m_value, true);
}

float Slider::normalizedValue() const {
    // Equal limits leave no range to divide by, so the fraction is 0.
    if (m_minValue == m_maxValue) {
        return 0.0f;
    }
    // Swapped limits work too, because both signs flip: from 10 to 0, a value of 7.5 gives -2.5 /
    // -10 = 0.25.
    return std::clamp((m_value - m_minValue) / (m_maxValue - m_minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float value) {
    // From 0 to 10, a fraction of 0.25 gives 2.5, which Set rounds to 3 when whole numbers are on.
    SetValue(m_minValue + (m_maxValue - m_minValue) * std::clamp(value, 0.0f, 1.0f));
}

void Slider::SetDirection(Direction direction) {
    m_direction = direction;
    UpdateVisuals();
}

void Slider::SetFillRect(RectTransform* rect) {
    m_fillRect = rect;
    UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* rect) {
    m_handleRect = rect;
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const int a = axis();
    const float n = normalizedValue();
    if (RectTransform* fill = m_fillRect.Get()) {
        Image* image = fill->gameObject()->GetComponent<Image>();
        // A filled image shows the fraction itself and keeps its anchors; other fills are
        // stretched by their anchors instead.
        if (image != nullptr && image->type() == Image::Type::Filled) {
            image->SetFillAmount(n);
        } else {
            glm::vec2 min = fill->anchorMin();
            glm::vec2 max = fill->anchorMax();
            // With n at 0.25 the fill spans 0 to 0.25, or 0.75 to 1 when reversed.
            min[a] = reversed() ? 1.0f - n : 0.0f;
            max[a] = reversed() ? 1.0f : n;
            fill->SetAnchors(min, max);
        }
    }
    if (RectTransform* handle = m_handleRect.Get()) {
        glm::vec2 min = handle->anchorMin();
        glm::vec2 max = handle->anchorMax();
        // Equal anchors pin the handle to one point of the axis, so its length there does not
        // depend on the track's.
        min[a] = max[a] = reversed() ? 1.0f - n : n;
        handle->SetAnchors(min, max);
    }
}

bool Slider::MayDrag(const PointerEventData& eventData) const {
    return isActiveAndEnabled() && IsInteractable() && eventData.button == PointerButton::Left;
}

// The track is the parent of the handle, or of the fill when there is no handle. On a track 200
// wide, a pointer 50 from the low edge with no offset gives 0.25, or 0.75 when reversed.
void Slider::UpdateDrag(const PointerEventData& eventData) {
    RectTransform* clickRect = nullptr;
    if (RectTransform* handle = m_handleRect.Get()) {
        clickRect = handle->parentRect();
    } else if (RectTransform* fill = m_fillRect.Get()) {
        clickRect = fill->parentRect();
    }
    if (clickRect == nullptr) {
        return;
    }
    const int a = axis();
    const Rect r = clickRect->rect();
    const float extent = a == 0 ? r.width : r.height;
    glm::vec2 local;
    // An empty track is rejected first, which also protects the division by extent below.
    if (extent <= 0.0f || !RectTransformUtility::ScreenPointToLocalPointInRectangle(
                              clickRect, eventData.position, eventData.pressEventCamera(), local)) {
        return;
    }
    // Shifts the point so that it is measured from the rectangle's low corner, as the fraction
    // needs.
    local -= glm::vec2(r.x, r.y);
    const float v = std::clamp((local - m_offset)[a] / extent, 0.0f, 1.0f);
    SetNormalizedValue(reversed() ? 1.0f - v : v);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    if (!MayDrag(eventData)) {
        return;
    }
    Selectable::OnPointerDown(eventData);
    // Clears the offset of the previous press, which would otherwise shift a jump to the pressed
    // point.
    m_offset = glm::vec2(0.0f);
    RectTransform* handle = m_handleRect.Get();
    const Camera* camera = eventData.enterEventCamera();
    if (handle != nullptr &&
        RectTransformUtility::RectangleContainsScreenPoint(handle, eventData.position, camera)) {
        glm::vec2 local;
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(handle, eventData.position,
                                                                     camera, local)) {
            m_offset = local;  // pressing the handle keeps it under the same spot
        }
    } else {
        // A press off the handle moves the value there at once, and a following drag continues
        // with a zero offset.
        UpdateDrag(eventData);
    }
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (MayDrag(eventData)) {
        UpdateDrag(eventData);
    }
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) {
    eventData.useDragThreshold = false;
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // Applies the clamp and places the fill and handle without notifying, since enabling is not a
    // change made by the user.
    Set(m_value, false);
}

void Slider::ReadFields(const TemplateReader& reader) {
    Selectable::ReadFields(reader);
    m_minValue = reader.GetFloat("minValue", m_minValue);
    m_maxValue = reader.GetFloat("maxValue", m_maxValue);
    m_wholeNumbers = reader.GetBool("wholeNumbers", m_wholeNumbers);
    // Read after the limits and wholeNumbers because ClampValue uses them. Read earlier, a value
    // of 50 could be cut to the old maximum even though the template allows 100.
    m_value = ClampValue(reader.GetFloat("value", m_value));
    const int d = reader.GetInt("direction", static_cast<int>(m_direction));
    // Numbers outside 0 to 3 keep the current direction.
    m_direction = d >= 0 && d <= 3 ? static_cast<Direction>(d) : m_direction;
    if (reader.Has("fillRect")) {
        m_fillRect = reader.GetComponent<RectTransform>("fillRect");
    }
    if (reader.Has("handleRect")) {
        m_handleRect = reader.GetComponent<RectTransform>("handleRect");
    }
    m_onValueChanged.Read(reader, "onValueChanged");
}

// The keys must match those in ReadFields, or a saved setting would not be found on loading.
void Slider::WriteFields(TemplateWriter& writer) const {
    Selectable::WriteFields(writer);
    writer.SetFloat("minValue", m_minValue);
    writer.SetFloat("maxValue", m_maxValue);
    writer.SetBool("wholeNumbers", m_wholeNumbers);
    writer.SetFloat("value", m_value);
    writer.SetInt("direction", static_cast<int>(m_direction));
    writer.SetComponent("fillRect", m_fillRect.Get());
    writer.SetComponent("handleRect", m_handleRect.Get());
    m_onValueChanged.Write(writer, "onValueChanged");
}

}  // namespace engine
