/*
 * Wraps a property sheet in a small value type that holds one renderer's overrides. Setters and
 * getters go straight to the sheet by integer id, and the overloads taking names resolve to the
 * same ids first. A renderer's drawing code can read the whole sheet at once.
 */
#pragma once

#include <memory>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/render/PropertySheet.h"

namespace engine {

// A forward declaration is enough, since the class only passes shared pointers to it.
class Texture;

/// Property values one renderer draws with over its materials' own, so one renderer can
/// differ without a material of its own. A value type.
class MaterialPropertyBlock {
public:
    bool isEmpty() const { return m_sheet.empty(); }
    void Clear() { m_sheet.Clear(); }
    void SetFloat(int id, float value) { m_sheet.Set(id, value); }
    void SetFloat(std::string_view name, float value);
    float GetFloat(int id) const { return m_sheet.GetFloat(id); }
    float GetFloat(std::string_view name) const;
    void SetVector(int id, const glm::vec4& value) { m_sheet.Set(id, value); }
    void SetVector(std::string_view name, const glm::vec4& value);
    glm::vec4 GetVector(int id) const { return m_sheet.GetVector(id); }
    glm::vec4 GetVector(std::string_view name) const;
    // A colour is stored as a plain vector, so GetVector reads it back.
    void SetColor(std::string_view name, const glm::vec4& value) { SetVector(name, value); }
    void SetMatrix(int id, const glm::mat4& value) { m_sheet.Set(id, value); }
    void SetTexture(int id, std::shared_ptr<Texture> texture) {
        m_sheet.Set(id, std::move(texture));
    }
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> GetTexture(int id) const { return m_sheet.GetTexture(id); }

    // The reference is to the block's own sheet, so it shows later changes and must not outlive
    // the block.
    const PropertySheet& sheet() const { return m_sheet; }

private:
    PropertySheet m_sheet;
};

}  // namespace engine
