/*
 * Stores a line's points and end styles with bounds-checked access, and carries the styles and the
 * point count through template fields. The points themselves are not among the fields.
 */
#include "engine/render/LineRenderer.h"

#include <algorithm>

#include "engine/scene/TemplateFields.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(LineRenderer, Renderer)

void LineRenderer::SetPositionCount(int count) {
    // The count is held to 0..1048576, so -5 empties the line and a huge value cannot ask for
    // unbounded memory.
    m_positions.resize(static_cast<size_t>(std::clamp(count, 0, 1 << 20)), glm::vec3(0.0f));
}

void LineRenderer::SetPosition(int index, const glm::vec3& position) {
    if (index >= 0 && index < positionCount()) {
        m_positions[static_cast<size_t>(index)] = position;
    }
}

glm::vec3 LineRenderer::GetPosition(int index) const {
    return index >= 0 && index < positionCount() ? m_positions[static_cast<size_t>(index)]
                                                 : glm::vec3(0.0f);
}

void LineRenderer::ReadFields(const TemplateReader& reader) {
    Renderer::ReadFields(reader);
    m_startWidth = reader.GetFloat("startWidth", m_startWidth);
    m_endWidth = reader.GetFloat("endWidth", m_endWidth);
    m_startColor = reader.GetVec4("startColor", m_startColor);
    m_endColor = reader.GetVec4("endColor", m_endColor);
    m_useWorldSpace = reader.GetBool("useWorldSpace", m_useWorldSpace);
    // Resizing keeps the points already there: going from 2 to 4 adds two at the origin.
    SetPositionCount(reader.GetInt("positionCount", positionCount()));
}

void LineRenderer::WriteFields(TemplateWriter& writer) const {
    Renderer::WriteFields(writer);
    writer.SetFloat("startWidth", m_startWidth);
    writer.SetFloat("endWidth", m_endWidth);
    writer.SetVec4("startColor", m_startColor);
    writer.SetVec4("endColor", m_endColor);
    writer.SetBool("useWorldSpace", m_useWorldSpace);
    writer.SetInt("positionCount", positionCount());
}

}  // namespace engine
