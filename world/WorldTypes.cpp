/*
 * Hands the world's component classes to the engine's registry in one flat run of template calls,
 * passing each class purely as a template argument and keeping no state here.
 */
#include "world/WorldTypes.h"

#include "engine/scene/ComponentType.h"

#include "world/AudioManager.h"
#include "world/CameraManager.h"
#include "world/EffectManager.h"
#include "world/InputManager.h"
#include "world/NavMeshPoly.h"
#include "world/SM_QualityControl.h"
#include "world/SM_destroyThis.h"
#include "world/SM_fixedWorldZ.h"
#include "world/SM_moveThis.h"
#include "world/SM_particleFadeOut.h"
#include "world/SM_prefabGenerator.h"
#include "world/SM_randomActive.h"
#include "world/SM_renderDelay.h"
#include "world/SM_renderOrder.h"
#include "world/SM_rotateThis.h"
#include "world/UIScenePick.h"
#include "world/Unit.h"
#include "world/UnitTrigger.h"

// Nothing in this file calls this during static initialisation, so startup code has to call it
// before loading scenes or templates that rely on these registrations. A new component needs both
// its header among the includes and its own Add line in this list.
void RegisterWorldTypes() {
    engine::ComponentRegistry::Add<InputManager>();
    engine::ComponentRegistry::Add<AudioManager>();
    engine::ComponentRegistry::Add<EffectManager>();
    engine::ComponentRegistry::Add<CameraManager>();
    engine::ComponentRegistry::Add<Unit>();
    engine::ComponentRegistry::Add<UnitTrigger>();
    engine::ComponentRegistry::Add<NavMeshPoly>();
    // NavMeshBuilder has no include named after it; its declaration arrives through one of the
    // headers above, so check this line before trimming them.
    engine::ComponentRegistry::Add<NavMeshBuilder>();
    engine::ComponentRegistry::Add<UIScenePick>();
    engine::ComponentRegistry::Add<SM_destroyThis>();
    engine::ComponentRegistry::Add<SM_moveThis>();
    engine::ComponentRegistry::Add<SM_rotateThis>();
    engine::ComponentRegistry::Add<SM_fixedWorldZ>();
    engine::ComponentRegistry::Add<SM_particleFadeOut>();
    engine::ComponentRegistry::Add<SM_prefabGenerator>();
    engine::ComponentRegistry::Add<SM_randomActive>();
    engine::ComponentRegistry::Add<SM_renderDelay>();
    engine::ComponentRegistry::Add<SM_renderOrder>();
    engine::ComponentRegistry::Add<SM_QualityControl>();
}
