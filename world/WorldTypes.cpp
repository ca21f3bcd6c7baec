#include "world/WorldTypes.h"

#include "engine/scene/ComponentType.h"

#include "world/AudioManager.h"
#include "world/EffectManager.h"
#include "world/InputManager.h"

void RegisterWorldTypes() {
    engine::ComponentRegistry::Add<InputManager>();
    engine::ComponentRegistry::Add<AudioManager>();
    engine::ComponentRegistry::Add<EffectManager>();
}
