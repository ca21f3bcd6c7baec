/*
 * Switches all renderers it finds under the object together; they are gathered anew on each call,
 * so ones added after the hiding are shown too.
 */
#include "world/SM_renderDelay.h"

#include <vector>

#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"

ENGINE_DEFINE_COMPONENT(SM_renderDelay, SM_base)

void SM_renderDelay::Show(bool show) {
    std::vector<engine::Renderer*> renderers;
    gameObject()->GetComponentsInChildren(renderers, true);
    for (engine::Renderer* renderer : renderers) {
        renderer->SetEnabled(show);
    }
}

void SM_renderDelay::UpdateLogic() {
    Show(true);
    SetEnabled(false);
}
