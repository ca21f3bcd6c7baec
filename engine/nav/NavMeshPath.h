#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

enum class NavMeshPathStatus : int { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };

/// A path over the navigation mesh: its corners from start to end, and the polygons it
/// crosses (which an agent follows when given the path). A value; copying copies.
class NavMeshPath {
public:
    const std::vector<glm::vec3>& corners() const { return m_corners; }
    NavMeshPathStatus status() const { return m_status; }
    /// Copies up to `capacity` corners into out; returns how many.
    int GetCornersNonAlloc(glm::vec3* out, int capacity) const;
    void ClearCorners();

    /// The polygons the path crosses, start first (Detour references).
    const std::vector<uint32_t>& polygons() const { return m_polygons; }
    /// Which mesh the polygons belong to; 0 for none.
    int meshId() const { return m_meshId; }
    /// Changes whenever the path is computed again.
    uint64_t serial() const { return m_serial; }

    /// For the mesh and its agents: corners as x, y, z triples. Copies into the storage the
    /// path already has, so a path computed again and again allocates once.
    void Assign(const float* corners, int cornerCount, const uint32_t* polygons, int polygonCount,
                NavMeshPathStatus status, int meshId);

private:
    std::vector<glm::vec3> m_corners;
    std::vector<uint32_t> m_polygons;
    NavMeshPathStatus m_status = NavMeshPathStatus::PathInvalid;
    int m_meshId = 0;
    uint64_t m_serial = 0;
};

}  // namespace engine
