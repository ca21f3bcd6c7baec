/*
 * Stores shader values as id and value pairs in a vector and searches it from the front. Set keeps
 * each id unique, which lets Find stop at its first match, and the typed getters are built on
 * Find.
 */
#include "engine/render/PropertySheet.h"

#include <algorithm>

namespace engine {

void PropertySheet::Set(int id, ShaderValue value) {
    for (auto& entry : m_values) {
        if (entry.first == id) {
            entry.second = std::move(value);
            // Replacing in place keeps the entry's position.
            return;
        }
    }
    m_values.emplace_back(id, std::move(value));
}

// The pointer leads into the vector, so it must not be kept across a Set, Remove or Clear.
const ShaderValue* PropertySheet::Find(int id) const {
    for (const auto& entry : m_values) {
        if (entry.first == id) {
            return &entry.second;
        }
    }
    return nullptr;
}

// An id without a value is simply ignored.
void PropertySheet::Remove(int id) {
    std::erase_if(m_values, [id](const auto& entry) { return entry.first == id; });
}

// Kinds are not converted: a vector stored under the id yields the fallback.
float PropertySheet::GetFloat(int id, float fallback) const {
    const ShaderValue* v = Find(id);
    return v != nullptr && std::holds_alternative<float>(*v) ? std::get<float>(*v) : fallback;
}

glm::vec4 PropertySheet::GetVector(int id, const glm::vec4& fallback) const {
    const ShaderValue* v = Find(id);
    return v != nullptr && std::holds_alternative<glm::vec4>(*v) ? std::get<glm::vec4>(*v)
                                                                 : fallback;
}

glm::mat4 PropertySheet::GetMatrix(int id, const glm::mat4& fallback) const {
    const ShaderValue* v = Find(id);
    return v != nullptr && std::holds_alternative<glm::mat4>(*v) ? std::get<glm::mat4>(*v)
                                                                 : fallback;
}

// A null result may also be a stored null texture; Find tells the cases apart.
std::shared_ptr<Texture> PropertySheet::GetTexture(int id) const {
    const ShaderValue* v = Find(id);
    return v != nullptr && std::holds_alternative<std::shared_ptr<Texture>>(*v)
               ? std::get<std::shared_ptr<Texture>>(*v)
               : nullptr;
}

}  // namespace engine
