#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Renderer.h"

namespace engine {

/// A line through points, as data a renderer draws: the points (world space unless
/// useWorldSpace is off), widths at the two ends and colours at the two ends, with the
/// material inherited from Renderer. Drawn only while enabled.
class LineRenderer : public Renderer {
    ENGINE_COMPONENT(LineRenderer)

public:
    int positionCount() const { return static_cast<int>(m_positions.size()); }
    /// Grows with points at the origin, or drops the last points.
    void SetPositionCount(int count);
    /// An index outside 0..positionCount()-1 is ignored (zero when read).
    void SetPosition(int index, const glm::vec3& position);
    glm::vec3 GetPosition(int index) const;
    const std::vector<glm::vec3>& positions() const { return m_positions; }
    void SetPositions(std::vector<glm::vec3> positions) { m_positions = std::move(positions); }

    float startWidth() const { return m_startWidth; }
    void SetStartWidth(float w) { m_startWidth = w; }
    float endWidth() const { return m_endWidth; }
    void SetEndWidth(float w) { m_endWidth = w; }
    const glm::vec4& startColor() const { return m_startColor; }
    void SetStartColor(const glm::vec4& c) { m_startColor = c; }
    const glm::vec4& endColor() const { return m_endColor; }
    void SetEndColor(const glm::vec4& c) { m_endColor = c; }
    bool useWorldSpace() const { return m_useWorldSpace; }
    void SetUseWorldSpace(bool v) { m_useWorldSpace = v; }

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

private:
    std::vector<glm::vec3> m_positions{glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f)};
    float m_startWidth = 1.0f;
    float m_endWidth = 1.0f;
    glm::vec4 m_startColor{1.0f};
    glm::vec4 m_endColor{1.0f};
    bool m_useWorldSpace = true;
};

}  // namespace engine
