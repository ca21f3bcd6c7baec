/*
 * Spins a node at a steady rate and stores the three speeds in the template fields.
 */
#include "world/SM_rotateThis.h"

#include "engine/scene/TemplateFields.h"

ENGINE_DEFINE_COMPONENT(SM_rotateThis, SM_base)

void SM_rotateThis::UpdateLogic() {
    // Scaling by the elapsed time makes the turn independent of the frame rate: 90 degrees per
    // second over a 0.02 second step is 1.8 degrees.
    const glm::vec3 speed(rotationSpeedX, rotationSpeedY, rotationSpeedZ);
    cacheTransform()->Rotate(speed * timeDelta(), false);
}

void SM_rotateThis::ReadFields(const engine::TemplateReader& reader) {
    SM_base::ReadFields(reader);
    rotationSpeedX = reader.GetFloat("rotationSpeedX", rotationSpeedX);
    rotationSpeedY = reader.GetFloat("rotationSpeedY", rotationSpeedY);
    rotationSpeedZ = reader.GetFloat("rotationSpeedZ", rotationSpeedZ);
}

void SM_rotateThis::WriteFields(engine::TemplateWriter& writer) const {
    SM_base::WriteFields(writer);
    writer.SetFloat("rotationSpeedX", rotationSpeedX);
    writer.SetFloat("rotationSpeedY", rotationSpeedY);
    writer.SetFloat("rotationSpeedZ", rotationSpeedZ);
}
