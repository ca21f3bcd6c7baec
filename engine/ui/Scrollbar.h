#pragma once

#include "engine/core/Handle.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

/// A handle of relative size `size` (0 to 1) sliding in its parent rectangle; value 0 to
/// 1 is its place (with numberOfSteps above 1, snapped to that many steps). Dragging the
/// handle moves it with the pointer; a press beside the handle moves one handle's length
/// towards the pointer.
class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
    ENGINE_COMPONENT(Scrollbar)

public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    float value() const;
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    float size() const { return m_size; }
    void SetSize(float size);
    int numberOfSteps() const { return m_numberOfSteps; }
    void SetNumberOfSteps(int steps);
    Direction direction() const { return m_direction; }
    void SetDirection(Direction direction);
    RectTransform* handleRect() const { return m_handleRect.Get(); }
    void SetHandleRect(RectTransform* rect);
    UIEvent<float>& onValueChanged() { return m_onValueChanged; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override;

private:
    void Set(float value, bool sendCallback);
    void UpdateVisuals();
    void UpdateDrag(const PointerEventData& eventData);
    bool MayDrag(const PointerEventData& eventData) const;
    int axis() const;
    bool reversed() const;

    float m_value = 0.0f;
    float m_size = 0.2f;
    int m_numberOfSteps = 0;
    Direction m_direction = Direction::LeftToRight;
    Handle<RectTransform> m_handleRect;
    glm::vec2 m_offset{0.0f};
    UIEvent<float> m_onValueChanged;
};

}  // namespace engine
