/*
 * Stores the sizes a node asks for and marks its layout for rebuild when one changes. The setters
 * compare first and end in SetDirty, so writing the same value again costs no rebuild. ReadFields
 * bypasses them and marks nothing.
 */
#include "engine/ui/LayoutElement.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(LayoutElement, Behaviour)

void LayoutElement::SetIgnoreLayout(bool value) {
    if (value != m_ignoreLayout) {
        m_ignoreLayout = value;
        SetDirty();
    }
}

void LayoutElement::SetLayoutPriority(int value) {
    if (value != m_layoutPriority) {
        m_layoutPriority = value;
        SetDirty();
    }
}

// Takes one of the object's own size fields by reference, which lets the width and height setters
// share this check.
void LayoutElement::Set(float& field, float value) {
    if (value != field) {
        field = value;
        SetDirty();
    }
}

void LayoutElement::SetDirty() {
    // Setters may run before the component has a game object; then the value is just stored. Being
    // enabled is not required, so the call from OnDisable also marks.
    if (gameObject() != nullptr) {
        LayoutRebuilder::MarkLayoutForRebuild(RectTransform::Of(gameObject()));
    }
}

void LayoutElement::ReadFields(const TemplateReader& reader) {
    // Each current value is passed as the fallback, so a template need only name the fields it
    // changes.
    m_ignoreLayout = reader.GetBool("ignoreLayout", m_ignoreLayout);
    m_minWidth = reader.GetFloat("minWidth", m_minWidth);
    m_minHeight = reader.GetFloat("minHeight", m_minHeight);
    m_preferredWidth = reader.GetFloat("preferredWidth", m_preferredWidth);
    m_preferredHeight = reader.GetFloat("preferredHeight", m_preferredHeight);
    m_flexibleWidth = reader.GetFloat("flexibleWidth", m_flexibleWidth);
    m_flexibleHeight = reader.GetFloat("flexibleHeight", m_flexibleHeight);
    m_layoutPriority = reader.GetInt("layoutPriority", m_layoutPriority);
}

void LayoutElement::WriteFields(TemplateWriter& writer) const {
    writer.SetBool("ignoreLayout", m_ignoreLayout);
    writer.SetFloat("minWidth", m_minWidth);
    writer.SetFloat("minHeight", m_minHeight);
    writer.SetFloat("preferredWidth", m_preferredWidth);
    writer.SetFloat("preferredHeight", m_preferredHeight);
    writer.SetFloat("flexibleWidth", m_flexibleWidth);
    writer.SetFloat("flexibleHeight", m_flexibleHeight);
    writer.SetInt("layoutPriority", m_layoutPriority);
}

}  // namespace engine
