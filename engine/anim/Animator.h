#pragma once

#include "engine/scene/Behaviour.h"

namespace engine {

/// Plays an object's animation controller. For now only its enabled state exists: states,
/// parameters and playback come with the animation work.
class Animator : public Behaviour {
    ENGINE_COMPONENT(Animator)

public:
    /// How many times OnEnable ran: each one is a restart of the controller.
    int enableCount() const { return m_enableCount; }

protected:
    void OnEnable() override { ++m_enableCount; }

private:
    int m_enableCount = 0;
};

}  // namespace engine
