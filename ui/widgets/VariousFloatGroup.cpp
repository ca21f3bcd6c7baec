/*
 * Writes one named float into the property block of every active mesh renderer below the object,
 * once, at Start. Changing propName or propValue afterwards has no effect on the renderers by
 * itself.
 */
#include "ui/widgets/VariousFloatGroup.h"

#include <vector>

#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(VariousFloatGroup, engine::Behaviour)

void VariousFloatGroup::Start() {
    if (propName.empty()) {
        return;
    }
    std::vector<engine::MeshRenderer*> renderers;
    gameObject()->GetComponentsInChildren(renderers, false);
    engine::MaterialPropertyBlock block;
    for (engine::MeshRenderer* renderer : renderers) {
        // The renderer's current block is read first so that its other properties are written back
        // along with the new value.
        renderer->GetPropertyBlock(block);
        block.SetFloat(propName, propValue);
        renderer->SetPropertyBlock(block);
    }
}

void VariousFloatGroup::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    // The present value is passed as the fallback, here the member's default unless something set
    // it earlier.
    propName = reader.GetString("propName", propName);
    propValue = reader.GetFloat("propValue", propValue);
}

void VariousFloatGroup::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetString("propName", propName);
    writer.SetFloat("propValue", propValue);
}
