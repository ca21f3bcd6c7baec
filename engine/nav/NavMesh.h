#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshPath.h"

namespace engine {

/// A sample of the mesh: the point found, its distance from the query and its area's mask
/// bit. All zero and hit false when nothing was found.
struct NavMeshHit {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    int mask = 0;
    bool hit = false;
};

struct NavMeshTriangulation {
    std::vector<glm::vec3> vertices;
    std::vector<int> indices;
    std::vector<int> areas;  ///< one per triangle
};

/// The current client's navigation mesh. Area n (0 to 15) is bit n of an area mask; a
/// polygon's flags are its area's bit, so a query sees the polygons whose area is in its
/// mask. Several meshes may be added (one per loaded scene); queries read the newest.
/// Main thread.
class NavMesh {
public:
    static constexpr int AllAreas = -1;
    /// How far above and below a path's ends (and an agent) a mesh point is looked for,
    /// and how far sideways, in world units.
    static constexpr float kEndHeightReach = 2.0f;
    static constexpr float kEndSideReach = 1.0f;

    /// Adds a mesh; returns its id (never 0) for RemoveNavMeshData. nullptr gives 0.
    static int AddNavMeshData(std::shared_ptr<const NavMeshData> data);
    static void RemoveNavMeshData(int id);
    static void RemoveAllNavMeshData();
    /// The mesh queries read, or nullptr.
    static const NavMeshData* active();
    static int activeId();

    /// The nearest mesh point within maxDistance (a sphere) in the mask.
    static bool SamplePosition(const glm::vec3& source, NavMeshHit& hit, float maxDistance,
                               int areaMask);
    /// A path between two points near the mesh. true for a complete or partial path;
    /// false (and the path cleared, invalid) when either end is off the mesh.
    static bool CalculatePath(const glm::vec3& source, const glm::vec3& target, int areaMask,
                              NavMeshPath& path);
    /// Walks along the mesh surface from source toward target; true when an edge stops it,
    /// with hit at the stop (or at target when nothing stops it).
    static bool Raycast(const glm::vec3& source, const glm::vec3& target, NavMeshHit& hit,
                        int areaMask);
    /// A random point, uniform by area, on the polygons in the mask.
    static bool FindRandomPoint(glm::vec3& point, int areaMask);
    static NavMeshTriangulation CalculateTriangulation();

    /// The client's random numbers for the mesh's own random queries; tests seed it.
    static void SetRandomSeed(uint32_t seed);
};

}  // namespace engine
