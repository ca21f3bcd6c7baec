#pragma once

#include "engine/scene/Behaviour.h"
#include "engine/scene/Transform.h"

/// Base of the effect behaviour components: counts the effect's own time every frame
/// (scaled frame time, or unscaled with ignoreTimeScale) and runs UpdateLogic once
/// delayTime ≤ timeElapse, so a zero delay runs on the first frame even while the game is
/// paused, and a positive one waits for counted time. Seconds throughout. Main thread.
class SM_base : public engine::Behaviour {
    ENGINE_COMPONENT(SM_base)

public:
    float delayTime = 0.0f;
    bool ignoreTimeScale = false;

    float timeElapse() const { return m_timeElapse; }
    float timeDelta() const { return m_timeDelta; }
    /// The delay as first read through this property, remembered from then on.
    float oriDelayTime();
    engine::Transform* cacheTransform();

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Update() override;
    virtual void UpdateLogic() {}

private:
    float m_timeElapse = 0.0f;
    float m_timeDelta = 0.0f;
    float m_oriDelayTime = -1.0f;
    engine::Transform* m_cacheTransform = nullptr;
};
