#pragma once

#include "world/SM_base.h"

/// Fades an effect out: stops the emission of every particle system under it at the
/// (shortened) delay, letting what was emitted live on, and destroys the object once
/// m_timeOver seconds have been counted from its start.
class SM_particleFadeOut : public SM_base {
    ENGINE_COMPONENT(SM_particleFadeOut)

public:
    static constexpr float MinTime = 0.5f;
    static constexpr float OverTime = 2.0f;

    float timeOver() const { return m_timeOver; }

protected:
    void OnEnable() override;
    void UpdateLogic() override;

private:
    float m_timeOver = OverTime;
    float m_step = 0.0f;  // 0 until the emission is off, then 1
    bool m_enabledOnce = false;
};
