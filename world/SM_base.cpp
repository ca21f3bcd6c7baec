/*
 * Keeps the clock for the effect components: Update advances the elapsed time and delta first,
 * then calls UpdateLogic, so overrides read this frame's values.
 */
#include "world/SM_base.h"

#include "engine/loop/Time.h"
#include "engine/scene/TemplateFields.h"

ENGINE_DEFINE_COMPONENT(SM_base, engine::Behaviour)

float SM_base::oriDelayTime() {
    // Negative marks the delay as not yet remembered; once a delay of 0 or more is stored, later
    // changes to delayTime no longer affect it.
    if (m_oriDelayTime < 0.0f) {
        m_oriDelayTime = delayTime;
    }
    return m_oriDelayTime;
}

engine::Transform* SM_base::cacheTransform() {
    if (m_cacheTransform == nullptr) {
        m_cacheTransform = transform();
    }
    return m_cacheTransform;
}

void SM_base::Update() {
    const float dt =
        ignoreTimeScale ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
    m_timeElapse += dt;
    m_timeDelta = dt;
    if (delayTime <= m_timeElapse) {
        UpdateLogic();
    }
}

void SM_base::ReadFields(const engine::TemplateReader& reader) {
    delayTime = reader.GetFloat("delayTime", delayTime);
    ignoreTimeScale = reader.GetBool("ignoreTimeScale", ignoreTimeScale);
}

void SM_base::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetFloat("delayTime", delayTime);
    writer.SetBool("ignoreTimeScale", ignoreTimeScale);
}
