/*
 * Looks up the graphic and rectangle on a mask's object, finds the mask that governs a node, and
 * reads and writes the mask's one setting.
 */
#include "engine/ui/Mask.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Mask, Behaviour)

Graphic* Mask::graphic() const {
    return gameObject()->GetComponent<Graphic>();
}

RectTransform* Mask::rectTransform() const {
    return RectTransform::Of(gameObject());
}

Mask* Mask::Find(const Transform* node) {
    for (const Transform* t = node; t != nullptr; t = t->parent()) {
        // A disabled or dying mask does not end the climb, so an outer one can still be found.
        if (auto* mask = t->gameObject()->GetComponent<Mask>();
            mask != nullptr && mask->isActiveAndEnabled() && !mask->isDestroying()) {
            return mask;
        }
    }
    return nullptr;
}

void Mask::ReadFields(const TemplateReader& reader) {
    Behaviour::ReadFields(reader);
    // The current value serves as the fallback for the field.
    m_showMaskGraphic = reader.GetBool("showMaskGraphic", m_showMaskGraphic);
}

void Mask::WriteFields(TemplateWriter& writer) const {
    Behaviour::WriteFields(writer);
    writer.SetBool("showMaskGraphic", m_showMaskGraphic);
}

}  // namespace engine
