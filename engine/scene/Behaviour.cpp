/*
 * Lets a component start and stop routines through the current runtime's scheduler, filed under
 * the component's instance id. Starting needs an object active in the hierarchy; the component's
 * own enabled flag is not checked.
 */
#include "engine/scene/Behaviour.h"

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/GameObject.h"

namespace engine {

ENGINE_DEFINE_ABSTRACT_COMPONENT(Behaviour, Component)

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    ENGINE_FAIL_IF(Runtime::Current() == nullptr, RoutineHandle{}, "StartRoutine: no runtime");
    ENGINE_FAIL_IF(gameObject() == nullptr || !gameObject()->activeInHierarchy() || isDestroying(),
                   RoutineHandle{},
                   "Routine couldn't be started because the game object '{}' is inactive",
                   gameObject() != nullptr ? gameObject()->name() : std::string());
    // Set before Start, because the routine runs at once and may itself call StopAllRoutines.
    m_ownsRoutines = true;
    return RoutineScheduler::Get().Start(instanceId(), std::move(routine));
}

void Behaviour::StopRoutine(RoutineHandle routine) {
    if (Runtime::Current() != nullptr) {
        RoutineScheduler::Get().Stop(routine);
    }
}

void Behaviour::StopAllRoutines() {
    // The flag spares components that never started a routine the walk over all tasks.
    if (Runtime::Current() != nullptr && m_ownsRoutines) {
        RoutineScheduler::Get().StopAllOwnedBy(instanceId());
    }
}

}  // namespace engine
