/*
 * Gates an object by quality level with a single check in Awake, so a later change of level does
 * not switch it back on.
 */
#include "world/SM_QualityControl.h"

#include "engine/app/QualitySettings.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

ENGINE_DEFINE_COMPONENT(SM_QualityControl, engine::Component)

void SM_QualityControl::Awake() {
    if (engine::QualitySettings::GetQualityLevel() < static_cast<int>(requireQualityLevel)) {
        gameObject()->SetActive(false);
    }
}

void SM_QualityControl::ReadFields(const engine::TemplateReader& reader) {
    const int level = reader.GetInt("requireQualityLevel", static_cast<int>(requireQualityLevel));
    // Any stored number below 3, even 0 or a negative one, becomes Mid, so the field holds one of
    // the two enum values.
    requireQualityLevel = level >= 3 ? QualityLevel::High : QualityLevel::Mid;
}

void SM_QualityControl::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetInt("requireQualityLevel", static_cast<int>(requireQualityLevel));
}
