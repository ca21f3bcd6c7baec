/*
 * Keeps the enabled lights and the ambient colour in one state object, from which the main
 * directional light is picked on demand. Lights enter the list when enabled and leave it when
 * disabled, so a query walks only that list.
 */
#include "engine/render/Light.h"

#include <algorithm>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/StateStore.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

namespace engine {
namespace {

struct LightState {
    std::vector<Handle<Light>> enabled;
    glm::vec4 ambient{0.21f, 0.23f, 0.26f, 1.0f};
};

// Fetched from the current store on every call, so lights and ambient colour belong to whichever
// store is current.
LightState& Lights() {
    return StateStore::Current().Get<LightState>();
}

}  // namespace

ENGINE_DEFINE_COMPONENT(Light, Behaviour)

void Light::OnEnable() {
    Lights().enabled.emplace_back(this);
}

void Light::OnDisable() {
    std::erase(Lights().enabled, Handle<Light>(this));
}

Light* Light::GetMainDirectional() {
    Light* best = nullptr;
    for (const auto& handle : Lights().enabled) {
        Light* light = handle.Get();
        // The comparison is strict, so of two lights with intensity 1 the one enabled earlier
        // wins.
        if (light != nullptr && light->m_type == Type::Directional && light->isActiveAndEnabled() &&
            (best == nullptr || light->m_intensity > best->m_intensity)) {
            best = light;
        }
    }
    return best;
}

void Light::ReadFields(const TemplateReader& reader) {
    const int type = reader.GetInt("type", static_cast<int>(m_type));
    // A number outside 0 to 2 names no type, so the present type stays.
    m_type = type >= 0 && type <= 2 ? static_cast<Type>(type) : m_type;
    m_color = reader.GetVec4("color", m_color);
    m_intensity = reader.GetFloat("intensity", m_intensity);
}

void Light::WriteFields(TemplateWriter& writer) const {
    writer.SetInt("type", static_cast<int>(m_type));
    writer.SetVec4("color", m_color);
    writer.SetFloat("intensity", m_intensity);
}

glm::vec4 RenderSettings::ambientLight() {
    return Lights().ambient;
}

void RenderSettings::SetAmbientLight(const glm::vec4& color) {
    Lights().ambient = color;
}

}  // namespace engine
