#pragma once

#include <functional>

#include "engine/scene/Behaviour.h"
#include "engine/ui/EventInterfaces.h"

/// On a UI element that takes drags: dragging sideways turns the camera around the unit it
/// follows, by speed × 0.5 degrees per pixel of horizontal movement. The camera's owner
/// says which unit that is through SetYawTurner; with none installed (no camera manager,
/// no attached unit) a drag does nothing.
class SpinWithMouseCamera : public engine::Behaviour, public engine::IDragHandler {
    ENGINE_COMPONENT(SpinWithMouseCamera)

public:
    /// Turns the attached unit's camera yaw by degrees; false when there is no attached
    /// unit. One per client.
    using YawTurner = std::function<bool(float degrees)>;
    static void SetYawTurner(YawTurner turner);

    float speed = 1.0f;

    void OnDrag(engine::PointerEventData& eventData) override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    bool takesFrameCalls() const override { return false; }
};
