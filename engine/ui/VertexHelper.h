#pragma once

#include <vector>

#include <glm/glm.hpp>

namespace engine {

/// One vertex of a UI mesh: position in the graphic's local space (pivot at the origin),
/// colour (0 to 1 per channel) and texture coordinate.
struct UIVertex {
    glm::vec3 position{0.0f};
    glm::vec4 color{1.0f};
    glm::vec2 uv0{0.0f};

    friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

/// The mesh a graphic builds and mesh modifiers then change: vertices and triangles
/// (three indices each).
class VertexHelper {
public:
    int currentVertCount() const { return static_cast<int>(m_vertices.size()); }
    int currentIndexCount() const { return static_cast<int>(m_indices.size()); }
    void Clear() {
        m_vertices.clear();
        m_indices.clear();
    }
    void AddVert(const UIVertex& v) { m_vertices.push_back(v); }
    void AddVert(glm::vec3 position, glm::vec4 color, glm::vec2 uv) {
        m_vertices.push_back({position, color, uv});
    }
    void AddTriangle(int a, int b, int c) { m_indices.insert(m_indices.end(), {a, b, c}); }
    /// Four vertices in order (bottom-left, top-left, top-right, bottom-right) as two
    /// triangles.
    void AddUIVertexQuad(const UIVertex (&quad)[4]) {
        const int start = currentVertCount();
        for (const UIVertex& v : quad) {
            AddVert(v);
        }
        AddTriangle(start, start + 1, start + 2);
        AddTriangle(start + 2, start + 3, start);
    }
    /// Out of range indices are ignored.
    void PopulateUIVertex(UIVertex& v, int index) const {
        if (index >= 0 && index < currentVertCount()) {
            v = m_vertices[static_cast<size_t>(index)];
        }
    }
    void SetUIVertex(const UIVertex& v, int index) {
        if (index >= 0 && index < currentVertCount()) {
            m_vertices[static_cast<size_t>(index)] = v;
        }
    }
    std::vector<UIVertex>& vertices() { return m_vertices; }
    const std::vector<UIVertex>& vertices() const { return m_vertices; }
    std::vector<int>& indices() { return m_indices; }
    const std::vector<int>& indices() const { return m_indices; }

private:
    std::vector<UIVertex> m_vertices;
    std::vector<int> m_indices;
};

/// A component that changes the mesh of the graphic on its object after the graphic has
/// built it, in component order. Mesh effects derive from BaseMeshEffect.
class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

}  // namespace engine
