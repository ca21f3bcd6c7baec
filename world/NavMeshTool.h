#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshPath.h"

namespace engine {
class NavMeshAgent;
}

/// Helpers over the client's navigation mesh: path corners into a shared buffer, a stepped
/// downward sampler that snaps a point onto the mesh, the area under a point, a widening
/// search for the nearest walkable point, random points and a patrol loop. The buffers are
/// shared: each corner or roam query overwrites the previous one. Main thread.
class NavMeshTool {
public:
    /// Area masks: bit n is navigation area n.
    static constexpr int areaWalkableGround = 1;
    static constexpr int areaNotWalkable = 2;
    static constexpr int areaJump = 4;
    static constexpr int areaFly = 8;
    static constexpr int areaWalkableWater = 16;
    /// Ground or water: what every unit's agent walks on.
    static constexpr int areaWalkable = 17;

    static constexpr int kMaxCorners = 64;
    static constexpr int kMaxRoams = 8;

    /// Copies the path's corners (at most 64) into the shared corners; returns how many.
    static int CachePathCorners(const engine::NavMeshPath& path);
    /// The agent's path to destPos into the shared path, its corners cached; 0 when none.
    static int CalculatePath(engine::NavMeshAgent* agent, const glm::vec3& destPos);
    static int CalculatePathByPoint(const glm::vec3& srcPos, const glm::vec3& destPos,
                                    int areaMask);
    /// A cached corner; zero (with a warning) outside 0..63.
    static glm::vec3 GetCorner(int index);
    static const engine::NavMeshPath& navMeshPath();

    /// Samples from source toward target every `density` units (the target itself is never
    /// sampled), each within `density`; the first hit, its distance measured from source.
    /// The empty hit when nothing is found or density is not positive.
    static engine::NavMeshHit Raycast(const glm::vec3& sourcePosition,
                                      const glm::vec3& targetPosition, int areaMask, float density);
    /// The area mask under pos, searched fixableMistake above and below; 0 for none.
    static int CheckNavMeshArea(const glm::vec3& pos, float fixableMistake);
    /// The nearest mesh point within 1, 2, 4, ... 512 of pos, or std::nullopt.
    static std::optional<glm::vec3> FindValidNavMeshPos(const glm::vec3& pos, int areaMask);
    /// The same for scripts: the zero point when nothing is found.
    static glm::vec3 CheckValidNavMeshPos(const glm::vec3& pos, int areaMask);
    /// A random point of the mesh's triangles (zero without a mesh).
    static glm::vec3 RandomPos();
    /// A random mesh point within radius of startPos in the area under it, or zero.
    static glm::vec3 RandomAreaPos(const glm::vec3& startPos, float radius);
    /// A patrol loop around startPos into the shared roam points: returns their count with
    /// startPos last, or 0.
    static int CalculateRoamPath(const glm::vec3& startPos, float radius);
    /// A roam point; zero (with a warning) outside 0..7.
    static glm::vec3 GetRoam(int index);

    /// The client's random numbers for the random queries; tests seed them.
    static void SetRandomSeed(uint32_t seed);
};
