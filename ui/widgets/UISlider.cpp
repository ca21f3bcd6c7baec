/*
 * Ignores presses and calls onDrag once the base slider has handled each drag.
 */
#include "ui/widgets/UISlider.h"

ENGINE_DEFINE_COMPONENT(UISlider, engine::Slider)

void UISlider::OnPointerDown(engine::PointerEventData& /*eventData*/) {}

void UISlider::OnDrag(engine::PointerEventData& eventData) {
    engine::Slider::OnDrag(eventData);
    if (onDrag) {
        onDrag();
    }
}
