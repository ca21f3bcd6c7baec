#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/archive/Asset.h"
#include "engine/render/PropertySheet.h"

namespace engine {

class Shader;
class Texture;

/// A shader and the values of its properties. Stored in bundles as JSON (docs/renderer.md):
///     {"shader": "Lit", "renderQueue": 2000,
///      "properties": {"_Color": [1, 1, 1, 1], "_Glossiness": 0.5, "_MainTex": "skin.png"}}
/// Numbers are floats, lists of 4 numbers vectors (colours), of 16 matrices (by column),
/// texts name a texture of the same bundle.
class Material : public Asset {
public:
    /// Finds a texture by name for Parse; nullptr when there is none.
    using TextureResolver = std::function<std::shared_ptr<Texture>(std::string_view name)>;

    /// A null shader draws as the default shader ("Lit").
    Material(std::string name, std::shared_ptr<Shader> shader);
    /// nullptr, with the reason in *error, for text that is not a material. Texture names
    /// are looked up with resolve; a name it does not find leaves the property unset.
    static std::shared_ptr<Material> Parse(std::string_view text, std::string name,
                                           std::string* error = nullptr,
                                           const TextureResolver& resolve = nullptr);
    /// A copy with its own properties, named name + " (Instance)".
    static std::shared_ptr<Material> Instantiate(const Material& source);

    const std::shared_ptr<Shader>& shader() const { return m_shader; }
    void SetShader(std::shared_ptr<Shader> shader);
    const std::string& shaderName() const;
    /// -1 (the default) means the shader's queue.
    int renderQueue() const;
    void SetRenderQueue(int queue) { m_renderQueue = queue; }
    int passCount() const;

    /// "_Color"; white when unset.
    glm::vec4 color() const;
    void SetColor(const glm::vec4& color);
    /// "_MainTex".
    std::shared_ptr<Texture> mainTexture() const;
    void SetMainTexture(std::shared_ptr<Texture> texture);
    /// "_MainTex_ST": scale in x, y and offset in z, w; (1, 1, 0, 0) when unset.
    glm::vec4 mainTextureScaleOffset() const;

    bool HasProperty(int id) const { return m_properties.Has(id); }
    bool HasProperty(std::string_view name) const;
    void SetFloat(int id, float value) { m_properties.Set(id, value); }
    void SetFloat(std::string_view name, float value);
    float GetFloat(int id) const { return m_properties.GetFloat(id); }
    float GetFloat(std::string_view name) const;
    void SetVector(int id, const glm::vec4& value) { m_properties.Set(id, value); }
    void SetVector(std::string_view name, const glm::vec4& value);
    glm::vec4 GetVector(int id) const { return m_properties.GetVector(id); }
    glm::vec4 GetVector(std::string_view name) const;
    void SetMatrix(int id, const glm::mat4& value) { m_properties.Set(id, value); }
    glm::mat4 GetMatrix(int id) const { return m_properties.GetMatrix(id); }
    void SetTexture(int id, std::shared_ptr<Texture> texture) {
        m_properties.Set(id, std::move(texture));
    }
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> GetTexture(int id) const { return m_properties.GetTexture(id); }
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    void CopyPropertiesFromMaterial(const Material& other) { m_properties = other.m_properties; }

    const PropertySheet& properties() const { return m_properties; }
    /// The texture names its JSON gave, resolved or not.
    const std::vector<std::string>& textureNames() const { return m_textureNames; }

private:
    std::shared_ptr<Shader> m_shader;
    int m_renderQueue = -1;
    PropertySheet m_properties;
    std::vector<std::string> m_textureNames;
};

}  // namespace engine
