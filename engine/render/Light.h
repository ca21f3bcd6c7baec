#pragma once

#include <glm/glm.hpp>

#include "engine/scene/Behaviour.h"

namespace engine {

/// A light. The renderer lights with the brightest enabled directional light of an
/// active object (shining along its transform's forward axis) plus the ambient light;
/// the other kinds are kept for whoever reads them.
class Light : public Behaviour {
    ENGINE_COMPONENT(Light)

public:
    enum class Type { Spot = 0, Directional = 1, Point = 2 };

    Type type() const { return m_type; }
    void SetType(Type type) { m_type = type; }
    /// 0 to 1 per channel.
    const glm::vec4& color() const { return m_color; }
    void SetColor(const glm::vec4& color) { m_color = color; }
    float intensity() const { return m_intensity; }
    void SetIntensity(float intensity) { m_intensity = intensity; }

    /// The light the renderer uses now, or nullptr.
    static Light* GetMainDirectional();

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Type m_type = Type::Directional;
    glm::vec4 m_color{1.0f};
    float m_intensity = 1.0f;
};

/// Scene-wide render settings of the client.
class RenderSettings {
public:
    /// Added to every lit surface; (0.21, 0.23, 0.26, 1) by default.
    static glm::vec4 ambientLight();
    static void SetAmbientLight(const glm::vec4& color);
};

}  // namespace engine
