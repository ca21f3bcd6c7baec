/*
 * Moves a node at constant speed once the base class's delay has passed, using the frame delta
 * that SM_base::Update stored just before.
 */
#include "world/SM_moveThis.h"

#include "engine/scene/TemplateFields.h"

ENGINE_DEFINE_COMPONENT(SM_moveThis, SM_base)

void SM_moveThis::UpdateLogic() {
    const glm::vec3 speed(translationSpeedX, translationSpeedY, translationSpeedZ);
    // A speed of 2 and a delta of 0.5 move it 1 unit. The flag is inverted because Translate takes
    // true for world axes.
    cacheTransform()->Translate(speed * timeDelta(), !local);
}

void SM_moveThis::ReadFields(const engine::TemplateReader& reader) {
    SM_base::ReadFields(reader);
    translationSpeedX = reader.GetFloat("translationSpeedX", translationSpeedX);
    translationSpeedY = reader.GetFloat("translationSpeedY", translationSpeedY);
    translationSpeedZ = reader.GetFloat("translationSpeedZ", translationSpeedZ);
    local = reader.GetBool("local", local);
}

void SM_moveThis::WriteFields(engine::TemplateWriter& writer) const {
    SM_base::WriteFields(writer);
    writer.SetFloat("translationSpeedX", translationSpeedX);
    writer.SetFloat("translationSpeedY", translationSpeedY);
    writer.SetFloat("translationSpeedZ", translationSpeedZ);
    writer.SetBool("local", local);
}
