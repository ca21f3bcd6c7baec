/*
 * Holds a node at a fixed world z through Pin, leaving x and y as they are.
 */
#include "world/SM_fixedWorldZ.h"

#include "engine/scene/TemplateFields.h"

ENGINE_DEFINE_COMPONENT(SM_fixedWorldZ, SM_base)

void SM_fixedWorldZ::Pin() {
    engine::Transform* node = cacheTransform();
    glm::vec3 position = node->position();
    // Writes only on a difference, so a node already in place is not moved again.
    if (position.z != fixedZ) {
        position.z = fixedZ;
        node->SetPosition(position);
    }
}

void SM_fixedWorldZ::ReadFields(const engine::TemplateReader& reader) {
    SM_base::ReadFields(reader);
    fixedZ = reader.GetFloat("fixedZ", fixedZ);
}

void SM_fixedWorldZ::WriteFields(engine::TemplateWriter& writer) const {
    SM_base::WriteFields(writer);
    writer.SetFloat("fixedZ", fixedZ);
}
