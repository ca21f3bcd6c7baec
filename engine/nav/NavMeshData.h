#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/archive/Asset.h"

class dtNavMesh;

namespace engine {

/// The largest coordinate a mesh or a query may have. Detour squares distances in floats and
/// assumes they stay finite; past this they overflow and its closest-point search finds no edge.
inline constexpr float kNavMaxCoordinate = 1.0e9f;

/// The walkable polygons of a baked navigation mesh, as Recast leaves them: quantised
/// vertices, polygons of up to `maxVertsPerPoly` vertices with their neighbours, each
/// polygon's area (0 to 63) and flags, and the detail triangles that follow the ground.
struct NavMeshGeometry {
    float cellSize = 0.3f;
    float cellHeight = 0.2f;
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    float walkableHeight = 2.0f;
    float walkableRadius = 0.5f;
    float walkableClimb = 0.4f;
    int maxVertsPerPoly = 6;
    std::vector<uint16_t> verts;  ///< 3 per vertex, in cells
    std::vector<uint16_t> polys;  ///< 2 × maxVertsPerPoly per polygon
    std::vector<uint8_t> areas;   ///< one per polygon
    std::vector<uint16_t> flags;  ///< one per polygon
    std::vector<uint32_t>
        detailMeshes;                 ///< 4 per polygon: vertex base, count, triangle base, count
    std::vector<float> detailVerts;   ///< 3 per vertex, world units
    std::vector<uint8_t> detailTris;  ///< 4 per triangle: three indices and edge flags

    size_t vertCount() const { return verts.size() / 3; }
    size_t polyCount() const { return areas.size(); }
};

/// A baked navigation mesh: the asset a scene's bundle carries (docs/navigation.md gives the
/// byte layout). Parsing checks every count and index before Detour sees the data, so a
/// damaged asset is refused with a reason and never read out of bounds. Immutable.
class NavMeshData : public Asset {
public:
    static constexpr uint32_t kVersion = 1;

    ~NavMeshData() override;

    /// nullptr, with the reason in *error, for bytes that are not a sound navigation mesh.
    static std::shared_ptr<NavMeshData> Parse(const uint8_t* bytes, size_t size, std::string name,
                                              std::string* error = nullptr);
    /// The same checks for geometry made in memory (the baker's).
    static std::shared_ptr<NavMeshData> FromGeometry(NavMeshGeometry geometry, std::string name,
                                                     std::string* error = nullptr);
    /// The bytes Parse reads back.
    static std::vector<uint8_t> Serialize(const NavMeshGeometry& geometry);

    const NavMeshGeometry& geometry() const { return m_geometry; }
    /// The Detour mesh built from the geometry; queries read it, nothing changes it.
    const dtNavMesh* detour() const { return m_detour; }

    /// World-space triangles of the detail mesh, with each triangle's area.
    const std::vector<glm::vec3>& triangulationVertices() const { return m_triVertices; }
    const std::vector<int>& triangulationIndices() const { return m_triIndices; }
    const std::vector<int>& triangulationAreas() const { return m_triAreas; }

    NavMeshData(std::string name, NavMeshGeometry geometry);

private:
    bool Build(std::string* error);

    NavMeshGeometry m_geometry;
    dtNavMesh* m_detour = nullptr;
    std::vector<glm::vec3> m_triVertices;
    std::vector<int> m_triIndices;
    std::vector<int> m_triAreas;
};

}  // namespace engine
