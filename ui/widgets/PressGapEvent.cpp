/*
 * Pointer down starts the hold and its clock, Update fires pressAction whenever the gap has
 * passed, and pointer up or disabling ends the hold.
 */
#include "ui/widgets/PressGapEvent.h"

#include "engine/loop/Time.h"
#include "engine/scene/TemplateFields.h"

ENGINE_DEFINE_COMPONENT(PressGapEvent, engine::Behaviour)

void PressGapEvent::OnPointerDown(engine::PointerEventData& /*eventData*/) {
    m_pressed = true;
    // A start time far in the past makes the first Update pass the gap test at once, for gaps up
    // to 999 seconds.
    m_lastTime = startDelay ? engine::Time::realtimeSinceStartup() : -999.0f;
}

void PressGapEvent::Update() {
    if (!available || !m_pressed) {
        return;
    }
    const float now = engine::Time::realtimeSinceStartup();
    if (now - m_lastTime >= gap) {
        // Counts from this frame, not from the planned moment: with a gap of 0.5, firing at 0.53
        // puts the next call at 1.03 or later.
        m_lastTime = now;
        if (pressAction) {
            pressAction();
        }
    }
}

void PressGapEvent::OnPointerUp(engine::PointerEventData& /*eventData*/) {
    m_pressed = false;
    if (available && releaseAction) {
        releaseAction();
    } else {
        available = true;
    }
}

void PressGapEvent::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    available = reader.GetBool("available", available);
    gap = reader.GetFloat("gap", gap);
    startDelay = reader.GetBool("startDelay", startDelay);
}

void PressGapEvent::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetBool("available", available);
    writer.SetFloat("gap", gap);
    writer.SetBool("startDelay", startDelay);
}
