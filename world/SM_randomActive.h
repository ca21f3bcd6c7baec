#pragma once

#include "world/SM_base.h"

/// Once its delay has passed: draws r in [0, 100) and deactivates its object when
/// hidePercent < r; then disables itself.
class SM_randomActive : public SM_base {
    ENGINE_COMPONENT(SM_randomActive)

public:
    float hidePercent = 50.0f;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void UpdateLogic() override;
};
