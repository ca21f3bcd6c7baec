/*
 * Ends a particle effect in two stages: after the delay it stops emission, so live particles can
 * run out, and at m_timeOver it destroys the object.
 */
#include "world/SM_particleFadeOut.h"

#include <vector>

#include "engine/particles/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

ENGINE_DEFINE_COMPONENT(SM_particleFadeOut, SM_base)

void SM_particleFadeOut::OnEnable() {
    // Enabling again must not subtract MinTime from delayTime a second time.
    if (m_enabledOnce) {
        return;
    }
    m_enabledOnce = true;
    if (delayTime > MinTime) {
        m_timeOver = OverTime + MinTime;
        delayTime -= MinTime;
    } else {
        m_timeOver = OverTime;
        delayTime = 0.0f;
    }
}

void SM_particleFadeOut::UpdateLogic() {
    // m_step works as a latch, so the child search runs once.
    if (m_step == 0.0f) {
        m_step = 1.0f;
        std::vector<engine::ParticleSystem*> systems;
        gameObject()->GetComponentsInChildren(systems, true);
        for (engine::ParticleSystem* system : systems) {
            system->emissionEnabled = false;
        }
    }
    if (timeElapse() >= m_timeOver && !gameObject()->isDestroying()) {
        engine::Destroy(gameObject());
    }
}
