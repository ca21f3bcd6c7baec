#pragma once

#include "world/SM_base.h"

/// Pins its node's world z at fixedZ: once when created and on every frame of its logic.
class SM_fixedWorldZ : public SM_base {
    ENGINE_COMPONENT(SM_fixedWorldZ)

public:
    float fixedZ = 0.0f;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override { Pin(); }
    void UpdateLogic() override { Pin(); }

private:
    void Pin();
};
