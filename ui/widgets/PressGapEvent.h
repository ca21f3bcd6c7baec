#pragma once

#include "engine/core/Delegate.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventInterfaces.h"

/// Press and hold: while held, pressAction repeats every gap seconds of real time (the
/// first one gap after the press with startDelay, else on the first frame); the release
/// calls releaseAction, or, when a script switched available off during the press, switches
/// it back on. A gap of 0 or less repeats once a frame.
class PressGapEvent : public engine::Behaviour,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler {
    ENGINE_COMPONENT(PressGapEvent)

public:
    using Action = engine::Delegate<void()>;

    Action pressAction;
    Action releaseAction;
    bool available = true;
    float gap = 0.5f;
    bool startDelay = true;

    bool pressed() const { return m_pressed; }

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Update() override;
    void OnDisable() override { m_pressed = false; }

private:
    float m_lastTime = -999.0f;
    bool m_pressed = false;
};
