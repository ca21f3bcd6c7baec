/*
 * Makes one random draw that decides whether the object stays active.
 */
#include "world/SM_randomActive.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

#include "world/EffectRandom.h"

ENGINE_DEFINE_COMPONENT(SM_randomActive, SM_base)

void SM_randomActive::UpdateLogic() {
    const auto r = static_cast<int>(EffectRandom().Next() % 100u);
    SetEnabled(false);
    // With 50, draws of 0 to 50 keep the object and 51 to 99 deactivate it, so a higher value
    // keeps it more often.
    if (hidePercent < static_cast<float>(r)) {
        gameObject()->SetActive(false);
    }
}

void SM_randomActive::ReadFields(const engine::TemplateReader& reader) {
    SM_base::ReadFields(reader);
    hidePercent = reader.GetFloat("hidePercent", hidePercent);
}

void SM_randomActive::WriteFields(engine::TemplateWriter& writer) const {
    SM_base::WriteFields(writer);
    writer.SetFloat("hidePercent", hidePercent);
}
