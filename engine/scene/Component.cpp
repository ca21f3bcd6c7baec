/*
 * Holds the base behaviour of components: the root of the type chain, the enabled switch and empty
 * defaults for messages and template fields.
 */
#include "engine/scene/Component.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TemplateFields.h"

namespace engine {

const ComponentType& Component::StaticType() {
    // The null base ends the IsA walk, and the null create function makes AddComponent refuse this
    // type.
    static const ComponentType type{"Component", nullptr, nullptr};
    return type;
}

Transform* Component::transform() const {
    return m_gameObject != nullptr ? m_gameObject->transform() : nullptr;
}

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    // Stored before the lifecycle is told, so hooks that read enabled() see the new value.
    m_enabled = enabled;
    if (m_gameObject != nullptr && takesFrameCalls()) {
        Lifecycle::Get().OnEnabledChanged(*this);
    }
}

bool Component::isActiveAndEnabled() const {
    return m_enabled && m_gameObject != nullptr && m_gameObject->activeInHierarchy();
}

bool Component::ReceiveMessage(std::string_view /*method*/, const std::any& /*arg*/) {
    return false;
}

void Component::ReadFields(const TemplateReader& /*reader*/) {}

void Component::WriteFields(TemplateWriter& /*writer*/) const {}

}  // namespace engine
