/*
 * Adds recoloured, shifted copies of a graphic's mesh and reorders the buffers so that the copies
 * are drawn beneath it. ModifyMesh notes how many vertices and indices the original has, appends
 * copies through AddCopy, then passes both counts to MoveOriginalToEnd. Shadow makes one copy and
 * Outline four, using the same helpers and settings.
 */
#include "engine/ui/Shadow.h"

#include "engine/scene/TemplateFields.h"

namespace engine {
namespace {

// The copies go first so that the original is drawn over them.
void MoveOriginalToEnd(VertexHelper& vh, int originalCount, int originalIndexCount) {
    auto& vertices = vh.vertices();
    auto& indices = vh.indices();
    std::vector<UIVertex> reordered(vertices.begin() + originalCount, vertices.end());
    reordered.insert(reordered.end(), vertices.begin(), vertices.begin() + originalCount);
    // Example with a quad of 4 vertices and one copy: copies is 4, the copy's indices 4 to 7 drop
    // to 0 to 3, and the original's 0 to 3 rise to 4 to 7. With an outline's four copies the
    // original's indices rise by 16.
    const int copies = static_cast<int>(vertices.size()) - originalCount;
    std::vector<int> reindexed;
    reindexed.reserve(indices.size());
    for (size_t k = static_cast<size_t>(originalIndexCount); k < indices.size(); ++k) {
        reindexed.push_back(indices[k] - originalCount);
    }
    for (int k = 0; k < originalIndexCount; ++k) {
        reindexed.push_back(indices[static_cast<size_t>(k)] + copies);
    }
    vertices = std::move(reordered);
    indices = std::move(reindexed);
}

}  // namespace

ENGINE_DEFINE_COMPONENT(Shadow, BaseMeshEffect)
ENGINE_DEFINE_COMPONENT(Outline, Shadow)

void Shadow::SetEffectColor(const glm::vec4& color) {
    m_effectColor = color;
    Refresh();
}

void Shadow::SetEffectDistance(glm::vec2 distance) {
    m_effectDistance = distance;
    Refresh();
}

void Shadow::SetUseGraphicAlpha(bool value) {
    m_useGraphicAlpha = value;
    Refresh();
}

void Shadow::AddCopy(VertexHelper& vh, int start, int end, glm::vec2 offset) const {
    const int base = vh.currentVertCount();
    for (int k = start; k < end; ++k) {
        // Taken by value, because AddVert can grow the vector that holds the source vertex.
        UIVertex v = vh.vertices()[static_cast<size_t>(k)];
        v.position += glm::vec3(offset, 0.0f);
        // With an effect alpha of 0.5, a vertex faded to 0.5 gets a shadow alpha of 0.25, so the
        // shadow fades along with its graphic.
        const float alpha = m_useGraphicAlpha ? m_effectColor.a * v.color.a : m_effectColor.a;
        v.color = {m_effectColor.r, m_effectColor.g, m_effectColor.b, alpha};
        vh.AddVert(v);
    }
    // The copy's triangles mirror the original's (which use indices below end).
    const std::vector<int> original = vh.indices();
    // Loops over a snapshot, since the body appends to the live list. The range test skips indices
    // of earlier copies, which are all at or above end; without it each of an outline's passes
    // would duplicate the previous copies' triangles too.
    for (int index : original) {
        if (index >= start && index < end) {
            vh.indices().push_back(index - start + base);
        }
    }
}

void Shadow::ModifyMesh(VertexHelper& vh) {
    // Both counts must be read before AddCopy, as they mark where the original ends in the grown
    // buffers.
    const int count = vh.currentVertCount();
    const int indexCount = vh.currentIndexCount();
    AddCopy(vh, 0, count, m_effectDistance);
    MoveOriginalToEnd(vh, count, indexCount);
}

void Outline::ModifyMesh(VertexHelper& vh) {
    const int count = vh.currentVertCount();
    const int indexCount = vh.currentIndexCount();
    const glm::vec2 d = effectDistance();
    // The offsets are the four diagonals: a distance of (1, -1) gives (1, -1), (1, 1), (-1, -1)
    // and (-1, 1). The vertex count grows fivefold.
    for (const glm::vec2 offset :
         {glm::vec2(d.x, d.y), glm::vec2(d.x, -d.y), glm::vec2(-d.x, d.y), glm::vec2(-d.x, -d.y)}) {
        AddCopy(vh, 0, count, offset);
    }
    MoveOriginalToEnd(vh, count, indexCount);
}

void Shadow::ReadFields(const TemplateReader& reader) {
    m_effectColor = reader.GetVec4("effectColor", m_effectColor);
    m_effectDistance = reader.GetVec2("effectDistance", m_effectDistance);
    m_useGraphicAlpha = reader.GetBool("useGraphicAlpha", m_useGraphicAlpha);
}

void Shadow::WriteFields(TemplateWriter& writer) const {
    writer.SetVec4("effectColor", m_effectColor);
    writer.SetVec2("effectDistance", m_effectDistance);
    writer.SetBool("useGraphicAlpha", m_useGraphicAlpha);
}

}  // namespace engine
