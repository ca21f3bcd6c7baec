#pragma once

#include <memory>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshPath.h"

namespace engine {

class NavMeshAgent;

/// One client's meshes, the query over the newest and its agents. Internal to engine/nav.
struct NavMeshState {
    struct Entry {
        int id = 0;
        std::shared_ptr<const NavMeshData> data;
    };

    NavMeshState();
    ~NavMeshState();
    NavMeshState(const NavMeshState&) = delete;
    NavMeshState& operator=(const NavMeshState&) = delete;

    static NavMeshState& Get();
    /// Points the query at the newest mesh; called whenever the list changes.
    void Refresh();
    /// The query, or nullptr without a mesh.
    dtNavMeshQuery* query() { return activeId != 0 ? m_query : nullptr; }

    std::vector<Entry> meshes;
    int nextId = 1;
    int activeId = 0;
    std::mt19937 random{0x5eed};
    std::vector<NavMeshAgent*> agents;

private:
    dtNavMeshQuery* m_query;
};

/// A filter that passes the polygons whose area bit is in the mask.
dtQueryFilter NavFilter(int areaMask);
/// The polygon nearest to pos (true 3D distance) inside the box pos ± halfExtents; 0 when
/// none. The nearest point goes to *nearest.
dtPolyRef FindNearestPoly(const dtNavMeshQuery& query, const glm::vec3& pos,
                          const glm::vec3& halfExtents, const dtQueryFilter& filter,
                          glm::vec3* nearest);
/// The path from a point on a known polygon to the mesh point nearest target (within the
/// path ends' reach); a partial path when the end cannot be reached. false and the path
/// cleared when there is none.
bool PathFromPoly(const dtNavMeshQuery& query, dtPolyRef startRef, const glm::vec3& start,
                  const glm::vec3& target, const dtQueryFilter& filter, NavMeshPath& path);
static_assert(sizeof(dtPolyRef) == sizeof(uint32_t), "paths keep 32-bit polygon references");
/// The area of a polygon (0 to 63), or -1.
int AreaOf(const dtNavMesh& mesh, dtPolyRef ref);

}  // namespace engine
