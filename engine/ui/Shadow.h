#pragma once

#include <glm/glm.hpp>

#include "engine/ui/Graphic.h"

namespace engine {

/// A mesh effect that draws its graphic's mesh again beneath it, moved by effectDistance
/// (canvas units) in effectColor; with useGraphicAlpha the copy's alpha is also multiplied
/// by each vertex's own.
class Shadow : public BaseMeshEffect {
    ENGINE_COMPONENT(Shadow)

public:
    const glm::vec4& effectColor() const { return m_effectColor; }
    void SetEffectColor(const glm::vec4& color);
    glm::vec2 effectDistance() const { return m_effectDistance; }
    void SetEffectDistance(glm::vec2 distance);
    bool useGraphicAlpha() const { return m_useGraphicAlpha; }
    void SetUseGraphicAlpha(bool value);

    void ModifyMesh(VertexHelper& vh) override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    /// Appends a copy of the vertices [start, end) of vh, moved and recoloured.
    void AddCopy(VertexHelper& vh, int start, int end, glm::vec2 offset) const;

private:
    glm::vec4 m_effectColor{0.0f, 0.0f, 0.0f, 0.5f};
    glm::vec2 m_effectDistance{1.0f, -1.0f};
    bool m_useGraphicAlpha = true;
};

/// A shadow in four directions (±x, ±y of effectDistance): an outline.
class Outline : public Shadow {
    ENGINE_COMPONENT(Outline)

public:
    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace engine
