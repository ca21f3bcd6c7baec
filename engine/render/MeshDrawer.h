#pragma once

#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/DrawSettings.h"
#include "engine/render/Rasterizer.h"

namespace engine {

class Mesh;

/// One view of the world being drawn: its matrices, where it stands and what it draws into.
struct ViewContext {
    glm::mat4 view{1.0f};
    glm::mat4 viewProjection{1.0f};
    glm::vec3 position{0.0f};
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
    RenderTarget target;
    Rasterizer* raster = nullptr;
};

/// Turns meshes into triangles for the rasteriser: places (and skins) the vertices in the
/// world, lights them (the lit kind, per vertex: ambient plus one directional light), and
/// draws sub-meshes with their settings. Keeps its buffers between meshes.
class MeshDrawer {
public:
    /// The mesh's vertices in the world: by model, or for a skinned mesh by the skin
    /// matrices (bone i's local-to-world times bind pose i; a weight naming a bone past the
    /// list, and a vertex without weights, use model).
    void Place(const Mesh& mesh, const glm::mat4& model, std::span<const glm::mat4> skin = {});
    /// Draws one sub-mesh of the placed mesh.
    void DrawSubMesh(const Mesh& mesh, int subMesh, const DrawSettings& settings,
                     const ViewContext& view);
    /// Draws raw triangles already in the world (lines, effects), with colours per vertex.
    void DrawWorldTriangles(std::span<const glm::vec3> positions, std::span<const glm::vec2> uv,
                            std::span<const glm::vec4> colors, std::span<const int> indices,
                            const DrawSettings& settings, const ViewContext& view);

    const std::vector<glm::vec3>& worldPositions() const { return m_positions; }

private:
    void Emit(std::span<const int> indices, const DrawSettings& settings, const ViewContext& view);

    std::vector<glm::vec3> m_positions;
    std::vector<glm::vec3> m_normals;
    std::vector<glm::vec2> m_uv;
    std::vector<glm::vec4> m_colors;
    std::vector<RasterVertex> m_raster;
};

}  // namespace engine
