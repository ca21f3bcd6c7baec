#pragma once

#include "world/SM_base.h"

/// Turns its node about its own axes by the speed (degrees per second) each frame.
class SM_rotateThis : public SM_base {
    ENGINE_COMPONENT(SM_rotateThis)

public:
    float rotationSpeedX = 90.0f;
    float rotationSpeedY = 0.0f;
    float rotationSpeedZ = 0.0f;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void UpdateLogic() override;
};
