#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/archive/Asset.h"
#include "engine/core/Bounds.h"

namespace engine {

/// Up to four bones move a vertex: bone i of the renderer's bone list with weight i.
/// Weights of 0 do not count; a vertex whose weights are all 0 follows its renderer.
struct BoneWeight {
    std::array<int, 4> boneIndex{0, 0, 0, 0};
    std::array<float, 4> weight{0.0f, 0.0f, 0.0f, 0.0f};

    friend bool operator==(const BoneWeight&, const BoneWeight&) = default;
};

class Mesh;

/// One part of a combine: a sub-mesh of a mesh, and where it goes when matrices are used.
struct CombineInstance {
    std::shared_ptr<Mesh> mesh;
    int subMeshIndex = 0;
    glm::mat4 transform{1.0f};
};

/// Triangles with their vertices: positions, and optionally normals, one set of texture
/// coordinates, colours and bone weights (all as long as the positions when present);
/// sub-meshes, each a list of triangles (three indices each) drawn with its own material;
/// bind poses for skinning (bone i's world-to-local matrix times the mesh's local-to-world
/// matrix when the mesh was bound); bounds in the mesh's own space.
/// Stored in bundles in the mesh asset format (docs/mesh-format.md).
class Mesh : public Asset {
public:
    explicit Mesh(std::string name = {});

    /// nullptr, with the reason in *error, for bytes that are not a whole, consistent mesh.
    static std::shared_ptr<Mesh> Decode(std::span<const uint8_t> bytes, std::string name,
                                        std::string* error = nullptr);
    /// The mesh asset bytes; what Decode reads back.
    std::vector<uint8_t> Encode() const;

    int vertexCount() const { return static_cast<int>(m_vertices.size()); }
    const std::vector<glm::vec3>& vertices() const { return m_vertices; }
    /// Changing the vertex count drops the other vertex attributes of another length.
    void SetVertices(std::vector<glm::vec3> vertices);
    const std::vector<glm::vec3>& normals() const { return m_normals; }
    void SetNormals(std::vector<glm::vec3> normals);
    const std::vector<glm::vec2>& uv() const { return m_uv; }
    void SetUV(std::vector<glm::vec2> uv);
    /// 0 to 1 per channel.
    const std::vector<glm::vec4>& colors() const { return m_colors; }
    void SetColors(std::vector<glm::vec4> colors);
    const std::vector<BoneWeight>& boneWeights() const { return m_boneWeights; }
    void SetBoneWeights(std::vector<BoneWeight> weights);
    const std::vector<glm::mat4>& bindposes() const { return m_bindposes; }
    void SetBindposes(std::vector<glm::mat4> bindposes) { m_bindposes = std::move(bindposes); }

    /// 1 for a new mesh.
    int subMeshCount() const { return static_cast<int>(m_subMeshes.size()); }
    /// Keeps the first count sub-meshes, or adds empty ones; at least 1.
    void SetSubMeshCount(int count);
    /// Empty for a sub-mesh that does not exist.
    const std::vector<int>& GetTriangles(int subMesh) const;
    /// false (with a warning) for a sub-mesh that does not exist, a count that is not a
    /// multiple of 3 or an index outside the vertices.
    bool SetTriangles(std::vector<int> triangles, int subMesh);
    /// Every sub-mesh's triangles in order.
    std::vector<int> triangles() const;
    int triangleCount() const;

    const Bounds& bounds() const { return m_bounds; }
    void RecalculateBounds();
    /// Area-weighted normals from the triangles.
    void RecalculateNormals();
    void Clear();

    /// This mesh becomes the combination of the instances, in order: each instance's
    /// sub-mesh becomes a sub-mesh of its own (or all go into one with mergeSubMeshes).
    /// Instances that follow one another with the same mesh and rising sub-mesh indices
    /// share one copy of that mesh's vertices; any other instance starts a new copy. Bind
    /// poses follow the vertex copies in order, and bone indices move with them, so a
    /// renderer whose bone list is each copy's bones in the same order skins the combined
    /// mesh exactly as the parts. With useMatrices, positions and normals are moved by each
    /// instance's transform. An attribute some copies lack is filled with its default there
    /// (normal (0, 1, 0), uv (0, 0), colour white, no bone weight). Instances without a mesh
    /// or with a sub-mesh that does not exist are left out with a warning.
    void CombineMeshes(std::span<const CombineInstance> instances, bool mergeSubMeshes = true,
                       bool useMatrices = true);

private:
    void DropMismatchedAttributes();

    std::vector<glm::vec3> m_vertices;
    std::vector<glm::vec3> m_normals;
    std::vector<glm::vec2> m_uv;
    std::vector<glm::vec4> m_colors;
    std::vector<BoneWeight> m_boneWeights;
    std::vector<glm::mat4> m_bindposes;
    std::vector<std::vector<int>> m_subMeshes;
    Bounds m_bounds;
};

}  // namespace engine
