#pragma once

#include "engine/core/Delegate.h"
#include "engine/ui/Slider.h"

/// A slider that reports drags and does not jump to a pressed point: a press does
/// nothing, a drag moves the handle as the toolkit's slider does and then calls onDrag.
class UISlider : public engine::Slider {
    ENGINE_COMPONENT(UISlider)

public:
    using Action = engine::Delegate<void()>;

    Action onDrag;

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
};
