#pragma once

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

class Texture;

/// One shader property's value: a number, a vector (colours are vectors), a matrix or a
/// texture (none is a value too: it clears what a global would give).
using ShaderValue = std::variant<float, glm::vec4, glm::mat4, std::shared_ptr<Texture>>;

/// Shader property values by property id (Shader::PropertyToID). Materials, property
/// blocks and the shader globals keep theirs in one. A value type.
class PropertySheet {
public:
    void Set(int id, ShaderValue value);
    /// nullptr when the property has no value here.
    const ShaderValue* Find(int id) const;
    bool Has(int id) const { return Find(id) != nullptr; }
    void Remove(int id);
    void Clear() { m_values.clear(); }
    bool empty() const { return m_values.empty(); }
    size_t size() const { return m_values.size(); }
    /// In the order they were first set.
    const std::vector<std::pair<int, ShaderValue>>& values() const { return m_values; }

    /// The value when it is of that kind, else the fallback.
    float GetFloat(int id, float fallback = 0.0f) const;
    glm::vec4 GetVector(int id, const glm::vec4& fallback = glm::vec4(0.0f)) const;
    glm::mat4 GetMatrix(int id, const glm::mat4& fallback = glm::mat4(1.0f)) const;
    std::shared_ptr<Texture> GetTexture(int id) const;

private:
    // Few properties each, looked up by id: a flat list beats a map here.
    std::vector<std::pair<int, ShaderValue>> m_values;
};

}  // namespace engine
