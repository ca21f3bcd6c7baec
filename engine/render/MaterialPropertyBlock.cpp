/*
 * Lets property values be set and read by name, by turning the name into a shader property id and
 * calling the matching id overload.
 */
#include "engine/render/MaterialPropertyBlock.h"

#include "engine/render/Shader.h"

namespace engine {

void MaterialPropertyBlock::SetFloat(std::string_view name, float value) {
    SetFloat(Shader::PropertyToID(name), value);
}
float MaterialPropertyBlock::GetFloat(std::string_view name) const {
    return GetFloat(Shader::PropertyToID(name));
}
void MaterialPropertyBlock::SetVector(std::string_view name, const glm::vec4& value) {
    // Both forms reach the same entry, so a value set by name can be read by id.
    SetVector(Shader::PropertyToID(name), value);
}
glm::vec4 MaterialPropertyBlock::GetVector(std::string_view name) const {
    return GetVector(Shader::PropertyToID(name));
}
void MaterialPropertyBlock::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    SetTexture(Shader::PropertyToID(name), std::move(texture));
}

}  // namespace engine
