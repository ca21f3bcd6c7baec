#include "world/WorldTypes.h"

#include "engine/scene/ComponentType.h"

#include "world/AudioManager.h"
#include "world/EffectManager.h"
#include "world/InputManager.h"
#include "world/NavMeshPoly.h"
#include "world/UIScenePick.h"
#include "world/Unit.h"

void RegisterWorldTypes() {
    engine::ComponentRegistry::Add<InputManager>();
    engine::ComponentRegistry::Add<AudioManager>();
    engine::ComponentRegistry::Add<EffectManager>();
    engine::ComponentRegistry::Add<Unit>();
    engine::ComponentRegistry::Add<NavMeshPoly>();
    engine::ComponentRegistry::Add<NavMeshBuilder>();
    engine::ComponentRegistry::Add<UIScenePick>();
}
