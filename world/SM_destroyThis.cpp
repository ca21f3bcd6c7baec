/*
 * Requests destruction when its logic first runs, and skips repeats while that is pending.
 */
#include "world/SM_destroyThis.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

ENGINE_DEFINE_COMPONENT(SM_destroyThis, SM_base)

void SM_destroyThis::UpdateLogic() {
    if (!gameObject()->isDestroying()) {
        engine::Destroy(gameObject());
    }
}
