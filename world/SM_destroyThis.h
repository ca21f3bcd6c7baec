#pragma once

#include "world/SM_base.h"

/// Destroys its scene object once its delay has been counted. EffectManager gives effects
/// their life time and removes them with it.
class SM_destroyThis : public SM_base {
    ENGINE_COMPONENT(SM_destroyThis)

protected:
    void UpdateLogic() override;
};
