#pragma once

#include "world/SM_base.h"

/// Hides every renderer under it when created and shows them again at its delay, then
/// disables itself: a piece of an effect that appears late.
class SM_renderDelay : public SM_base {
    ENGINE_COMPONENT(SM_renderDelay)

protected:
    void Awake() override { Show(false); }
    void UpdateLogic() override;

private:
    void Show(bool show);
};
