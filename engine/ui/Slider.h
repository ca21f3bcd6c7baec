#pragma once

#include "engine/core/Handle.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

/// A value between minValue and maxValue (rounded with wholeNumbers) shown by a fill and
/// a handle. A press moves the value to the pressed point (the handle does not jump when
/// the press is on it), and a drag follows the pointer, both within the handle's parent
/// rectangle (or the fill's when there is no handle). onValueChanged fires only when the
/// value actually changes.
class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
    ENGINE_COMPONENT(Slider)

public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    float minValue() const { return m_minValue; }
    /// Clamps the value again (with a callback when it moves).
    void SetMinValue(float value);
    float maxValue() const { return m_maxValue; }
    void SetMaxValue(float value);
    bool wholeNumbers() const { return m_wholeNumbers; }
    void SetWholeNumbers(bool value);
    float value() const { return m_value; }
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    /// 0 to 1 between min and max (0 when they are equal).
    float normalizedValue() const;
    void SetNormalizedValue(float value);
    Direction direction() const { return m_direction; }
    void SetDirection(Direction direction);
    RectTransform* fillRect() const { return m_fillRect.Get(); }
    void SetFillRect(RectTransform* rect);
    RectTransform* handleRect() const { return m_handleRect.Get(); }
    void SetHandleRect(RectTransform* rect);
    UIEvent<float>& onValueChanged() { return m_onValueChanged; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override;
    /// Moves the value to the pointer.
    void UpdateDrag(const PointerEventData& eventData);
    bool MayDrag(const PointerEventData& eventData) const;

private:
    void Set(float value, bool sendCallback);
    float ClampValue(float value) const;
    void UpdateVisuals();
    int axis() const;
    bool reversed() const;

    float m_minValue = 0.0f;
    float m_maxValue = 1.0f;
    bool m_wholeNumbers = false;
    float m_value = 0.0f;
    Direction m_direction = Direction::LeftToRight;
    Handle<RectTransform> m_fillRect;
    Handle<RectTransform> m_handleRect;
    glm::vec2 m_offset{0.0f};
    UIEvent<float> m_onValueChanged;
};

}  // namespace engine
