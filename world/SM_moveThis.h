#pragma once

#include "world/SM_base.h"

/// Moves its node by the speed (units per second) each frame, along its own axes when
/// local, else along the world's.
class SM_moveThis : public SM_base {
    ENGINE_COMPONENT(SM_moveThis)

public:
    float translationSpeedX = 0.0f;
    float translationSpeedY = 1.0f;
    float translationSpeedZ = 0.0f;
    bool local = true;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void UpdateLogic() override;
};
