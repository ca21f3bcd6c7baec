/*
 * Stamps one sorting order on the renderers found under the object at Awake, and keeps that number
 * in the template fields.
 */
#include "world/SM_renderOrder.h"

#include <vector>

#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

ENGINE_DEFINE_COMPONENT(SM_renderOrder, engine::Behaviour)

void SM_renderOrder::Awake() {
    std::vector<engine::Renderer*> renderers;
    gameObject()->GetComponentsInChildren(renderers, true);
    for (engine::Renderer* renderer : renderers) {
        renderer->SetSortingOrder(sortingOrder);
    }
    // Nothing in this class applies the order again, so renderers added later keep their own.
    SetEnabled(false);
}

void SM_renderOrder::ReadFields(const engine::TemplateReader& reader) {
    sortingOrder = reader.GetInt("sortingOrder", sortingOrder);
}

void SM_renderOrder::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetInt("sortingOrder", sortingOrder);
}
