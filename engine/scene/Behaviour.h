#pragma once

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"

namespace engine {

/// A component that runs step routines. A routine dies with its component and stops
/// when the component's object is deactivated; disabling the component does not stop it.
class Behaviour : public Component {
    ENGINE_COMPONENT(Behaviour)

public:
    /// Runs the routine at once up to its first wait. Refused (with an error line, none
    /// returned) while the object is inactive or being destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle routine);
    void StopAllRoutines();
};

}  // namespace engine
