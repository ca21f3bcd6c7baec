#pragma once

#include "engine/scene/Component.h"

/// Switches a costly piece of an effect off on low quality: when created, deactivates its
/// object while the engine's quality level is below requireQualityLevel.
class SM_QualityControl : public engine::Component {
    ENGINE_COMPONENT(SM_QualityControl)

public:
    enum class QualityLevel { Mid = 2, High = 3 };

    QualityLevel requireQualityLevel = QualityLevel::Mid;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
};
