/*
 * Answers navigation queries on the most recently added mesh: nearest point, path, ray and random
 * point. Adding or removing mesh data changes the list in NavMeshState and then calls Refresh,
 * which attaches the one shared Detour query to the last entry. Queries first snap a position to a
 * polygon with FindNearestPoly, then pass that polygon reference on to Detour. The state comes
 * from the current StateStore, so meshes, active id and random generator belong to that store.
 */
#include "engine/nav/NavMesh.h"

#include <algorithm>
#include <cmath>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>

#include "engine/core/StateStore.h"
#include "engine/nav/NavMeshState.h"

namespace engine {
namespace {

// Size of the node pool a path search may use; a search that runs out of nodes yields a partial
// path.
constexpr int kMaxQueryNodes = 4096;
// Caps the polygons of a path, its corners and the polygons a ray records, all held in stack
// arrays of this size.
constexpr int kMaxPathPolys = 512;

// Detour's random queries take a plain function: it reads the generator of the client
// whose query is running on this thread.
thread_local std::mt19937* t_random = nullptr;
// Needs t_random set, which FindRandomPoint does just around its Detour call.
float Frand() {
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(*t_random);
}

// Collects the polygon closest to a point while Detour walks the search box. Detour may deliver
// candidates in several batches, so the best one so far is kept in members between calls. The
// infinite starting distance lets the first measurable polygon win, and on a tie the earlier one
// stays.
class NearestQuery : public dtPolyQuery {
public:
    NearestQuery(const dtNavMeshQuery& query, const glm::vec3& center)
        : m_query(query), m_center(center) {}

    void process(const dtMeshTile* /*tile*/, dtPoly** /*polys*/, dtPolyRef* refs,
                 int count) override {
        for (int i = 0; i < count; ++i) {
            float closest[3];
            bool over = false;
            if (dtStatusFailed(m_query.closestPointOnPoly(refs[i], &m_center.x, closest, &over))) {
                continue;
            }
            // Squared distances order the same way as real ones, so no root is needed.
            const float d = dtVdistSqr(&m_center.x, closest);
            if (d < m_bestDistance) {
                m_bestDistance = d;
                m_best = refs[i];
                m_point = glm::vec3(closest[0], closest[1], closest[2]);
            }
        }
    }

    dtPolyRef best() const { return m_best; }
    const glm::vec3& point() const { return m_point; }

private:
    const dtNavMeshQuery& m_query;
    glm::vec3 m_center;
    dtPolyRef m_best = 0;
    glm::vec3 m_point{0.0f};
    float m_bestDistance = INFINITY;
};

bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Rejects NaN and infinity as well as coordinates beyond the limit on either side, before they
// reach Detour.
bool InReach(const glm::vec3& v) {
    return Finite(v) && std::fabs(v.x) <= kNavMaxCoordinate &&
           std::fabs(v.y) <= kNavMaxCoordinate && std::fabs(v.z) <= kNavMaxCoordinate;
}

}  // namespace

NavMeshState::NavMeshState() : m_query(dtAllocNavMeshQuery()) {}

// This body runs before the members are destroyed, so the query goes while the meshes it may point
// to still exist.
NavMeshState::~NavMeshState() {
    dtFreeNavMeshQuery(m_query);
}

NavMeshState& NavMeshState::Get() {
    return StateStore::Current().Get<NavMeshState>();
}

// Must follow every change to the list, because the query keeps a plain pointer to the mesh it was
// attached to. The id is cleared first, so an empty list, a query that could not be allocated or a
// failed init all leave 0, meaning no active mesh.
void NavMeshState::Refresh() {
    activeId = 0;
    if (meshes.empty() || m_query == nullptr) {
        return;
    }
    const Entry& newest = meshes.back();
    if (dtStatusSucceed(m_query->init(newest.data->detour(), kMaxQueryNodes))) {
        activeId = newest.id;
    }
}

dtQueryFilter NavFilter(int areaMask) {
    dtQueryFilter filter;
    // Detour accepts a polygon when it shares at least one flag with this 16-bit mask. An areaMask
    // of -1 becomes 0xffff and admits any flag, while 0 admits no polygon.
    filter.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
    filter.setExcludeFlags(0);
    return filter;
}

// Returns the polygon nearest to pos among those the box finds, or 0 if there is none; *nearest is
// written only on success.
dtPolyRef FindNearestPoly(const dtNavMeshQuery& query, const glm::vec3& pos,
                          const glm::vec3& halfExtents, const dtQueryFilter& filter,
                          glm::vec3* nearest) {
    if (!InReach(pos) || !Finite(halfExtents)) {
        return 0;
    }
    // Detour visits every tile cell the box covers: a box far larger than the mesh (or a
    // mesh of tiny cells) would take it billions of steps, so the box is cut to the mesh.
    const dtNavMesh* mesh = query.getAttachedNavMesh();
    const dtMeshTile* tile = mesh != nullptr ? mesh->getTile(0) : nullptr;
    if (tile == nullptr || tile->header == nullptr) {
        return 0;
    }
    const glm::vec3 meshMin(tile->header->bmin[0], tile->header->bmin[1], tile->header->bmin[2]);
    const glm::vec3 meshMax(tile->header->bmax[0], tile->header->bmax[1], tile->header->bmax[2]);
    // For a mesh spanning x from 0 to 10, a position at 12 with half extent 5 gives 7 to 17, cut
    // to 7 to 10. The box passed on then has centre 8.5 and half size 1.5.
    const glm::vec3 low = glm::max(pos - glm::abs(halfExtents), meshMin);
    const glm::vec3 high = glm::min(pos + glm::abs(halfExtents), meshMax);
    // The box misses the mesh on some axis: position 20 with half extent 5 gives low 15 and high
    // 10.
    if (glm::any(glm::greaterThan(low, high))) {
        return 0;
    }
    const glm::vec3 boxCentre = (low + high) * 0.5f;
    const glm::vec3 boxHalf = (high - low) * 0.5f;
    // Distances are measured from the caller's position, not from the centre of the cut box, which
    // may have shifted.
    NearestQuery search(query, pos);
    if (dtStatusFailed(query.queryPolygons(&boxCentre.x, &boxHalf.x, &filter, &search))) {
        return 0;
    }
    if (search.best() != 0 && nearest != nullptr) {
        *nearest = search.point();
    }
    return search.best();
}

// Returns -1 for a reference the mesh does not know, which callers turn into an empty hit mask.
int AreaOf(const dtNavMesh& mesh, dtPolyRef ref) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(mesh.getTileAndPolyByRef(ref, &tile, &poly))) {
        return -1;
    }
    return poly->getArea();
}

// Returns 0 when there is no usable data. Otherwise the new mesh goes to the end of the list and
// so becomes the one Refresh tries to activate.
int NavMesh::AddNavMeshData(std::shared_ptr<const NavMeshData> data) {
    if (data == nullptr || data->detour() == nullptr) {
        return 0;
    }
    NavMeshState& s = NavMeshState::Get();
    const int id = s.nextId++;
    s.meshes.push_back({id, std::move(data)});
    s.Refresh();
    return id;
}

// Removing the newest mesh brings the one added before it back into use; an unknown id removes
// nothing.
void NavMesh::RemoveNavMeshData(int id) {
    NavMeshState& s = NavMeshState::Get();
    std::erase_if(s.meshes, [id](const NavMeshState::Entry& e) { return e.id == id; });
    s.Refresh();
}

void NavMesh::RemoveAllNavMeshData() {
    NavMeshState& s = NavMeshState::Get();
    s.meshes.clear();
    s.Refresh();
}

const NavMeshData* NavMesh::active() {
    NavMeshState& s = NavMeshState::Get();
    // A nonzero activeId implies a nonempty list whose last entry is the active mesh, so back() is
    // valid here.
    return s.activeId != 0 ? s.meshes.back().data.get() : nullptr;
}

int NavMesh::activeId() {
    return NavMeshState::Get().activeId;
}

bool NavMesh::SamplePosition(const glm::vec3& source, NavMeshHit& hit, float maxDistance,
                             int areaMask) {
    hit = NavMeshHit{};
    NavMeshState& s = NavMeshState::Get();
    dtNavMeshQuery* query = s.query();
    // Written as a negated comparison so that NaN fails too.
    if (query == nullptr || !(maxDistance >= 0.0f) || !std::isfinite(maxDistance)) {
        return false;
    }
    const dtQueryFilter filter = NavFilter(areaMask);
    glm::vec3 nearest(0.0f);
    const dtPolyRef ref = FindNearestPoly(*query, source, glm::vec3(maxDistance), filter, &nearest);
    if (ref == 0) {
        return false;
    }
    const float distance = glm::distance(source, nearest);
    // The search box is a cube, so it reaches past the radius at its corners: with maxDistance 2,
    // an offset of 1.5 on each axis is inside the box but about 2.6 away.
    if (distance > maxDistance) {
        return false;
    }
    const int area = AreaOf(*s.meshes.back().data->detour(), ref);
    hit.position = nearest;
    hit.normal = glm::vec3(0.0f, 1.0f, 0.0f);
    hit.distance = distance;
    // Area 3 gives mask 8. An area outside 0 to 31 has no bit in an int and gives 0.
    hit.mask = area >= 0 && area < 32 ? static_cast<int>(1u << area) : 0;
    hit.hit = true;
    return true;
}

bool NavMesh::CalculatePath(const glm::vec3& source, const glm::vec3& target, int areaMask,
                            NavMeshPath& path) {
    path.ClearCorners();
    NavMeshState& s = NavMeshState::Get();
    dtNavMeshQuery* query = s.query();
    if (query == nullptr) {
        return false;
    }
    const dtQueryFilter filter = NavFilter(areaMask);
    glm::vec3 start(0.0f);
    const dtPolyRef startRef = FindNearestPoly(
        *query, source, glm::vec3(kEndSideReach, kEndHeightReach, kEndSideReach), filter, &start);
    // The path was cleared at the top, so a source with no polygon in reach returns false with no
    // corners.
    return startRef != 0 && PathFromPoly(*query, startRef, start, target, filter, path);
}

bool PathFromPoly(const dtNavMeshQuery& query, dtPolyRef startRef, const glm::vec3& start,
                  const glm::vec3& target, const dtQueryFilter& filter, NavMeshPath& path) {
    path.ClearCorners();
    glm::vec3 end(0.0f);
    const glm::vec3 reach(NavMesh::kEndSideReach, NavMesh::kEndHeightReach, NavMesh::kEndSideReach);
    const dtPolyRef endRef = FindNearestPoly(query, target, reach, filter, &end);
    if (endRef == 0) {
        return false;
    }
    dtPolyRef polys[kMaxPathPolys];
    int count = 0;
    // findPath also succeeds when the target is out of reach; its polygon list then ends short of
    // endRef, which the check below detects.
    if (dtStatusFailed(query.findPath(startRef, endRef, &start.x, &end.x, &filter, polys, &count,
                                      kMaxPathPolys)) ||
        count == 0) {
        return false;
    }
    NavMeshPathStatus status = NavMeshPathStatus::PathComplete;
    if (polys[count - 1] != endRef) {
        // The end cannot be reached: stop at the nearest point of the last polygon.
        float closest[3];
        query.closestPointOnPoly(polys[count - 1], &end.x, closest, nullptr);
        end = glm::vec3(closest[0], closest[1], closest[2]);
        status = NavMeshPathStatus::PathPartial;
    }
    // Three floats for each corner.
    float straight[kMaxPathPolys * 3];
    int corners = 0;
    if (dtStatusFailed(query.findStraightPath(&start.x, &end.x, polys, count, straight, nullptr,
                                              nullptr, &corners, kMaxPathPolys)) ||
        corners == 0) {
        return false;
    }
    // Polygon references have meaning only within their own mesh, so the active mesh's id is
    // handed over with them.
    path.Assign(straight, corners, polys, count, status, NavMeshState::Get().activeId);
    return true;
}

// True means the ray was blocked. A clear ray returns false with position set to the target, its
// height adjusted where possible, while a failed query returns false with the hit at its defaults.
bool NavMesh::Raycast(const glm::vec3& source, const glm::vec3& target, NavMeshHit& hit,
                      int areaMask) {
    hit = NavMeshHit{};
    NavMeshState& s = NavMeshState::Get();
    dtNavMeshQuery* query = s.query();
    // The target goes to Detour without a polygon search, so it is checked here; FindNearestPoly
    // checks the source.
    if (query == nullptr || !InReach(target)) {
        return false;
    }
    const dtQueryFilter filter = NavFilter(areaMask);
    glm::vec3 start(0.0f);
    const dtPolyRef startRef = FindNearestPoly(
        *query, source, glm::vec3(kEndSideReach, kEndHeightReach, kEndSideReach), filter, &start);
    if (startRef == 0) {
        return false;
    }
    float t = 0.0f;
    float normal[3] = {0.0f, 0.0f, 0.0f};
    dtPolyRef visited[kMaxPathPolys];
    int nvisited = 0;
    if (dtStatusFailed(query->raycast(startRef, &start.x, &target.x, &filter, &t, normal, visited,
                                      &nvisited, kMaxPathPolys))) {
        return false;
    }
    // Detour leaves t at a huge value when the ray arrives. From x 0 to x 10, a t of 0.4 means a
    // wall at x 4.
    const bool blocked = t <= 1.0f;
    glm::vec3 stop = blocked ? start + (target - start) * t : target;
    // Detour walks in 2D: put the stop on the last polygon's surface.
    if (nvisited > 0) {
        float height = stop.y;
        if (dtStatusSucceed(query->getPolyHeight(visited[nvisited - 1], &stop.x, &height))) {
            stop.y = height;
        }
    }
    const int area =
        nvisited > 0 ? AreaOf(*s.meshes.back().data->detour(), visited[nvisited - 1]) : -1;
    hit.position = stop;
    hit.normal = blocked ? glm::vec3(normal[0], normal[1], normal[2]) : glm::vec3(0.0f);
    // Measured from the snapped start on the mesh, not from the source as given.
    hit.distance = glm::distance(start, stop);
    hit.mask = area >= 0 && area < 32 ? static_cast<int>(1u << area) : 0;
    hit.hit = blocked;
    return blocked;
}

bool NavMesh::FindRandomPoint(glm::vec3& point, int areaMask) {
    point = glm::vec3(0.0f);
    NavMeshState& s = NavMeshState::Get();
    dtNavMeshQuery* query = s.query();
    if (query == nullptr) {
        return false;
    }
    const dtQueryFilter filter = NavFilter(areaMask);
    // The previous generator is put back after the call, so the thread's pointer does not stay on
    // this state's generator.
    std::mt19937* previous = t_random;
    t_random = &s.random;
    dtPolyRef ref = 0;
    float p[3];
    const dtStatus status = query->findRandomPoint(&filter, &Frand, &ref, p);
    t_random = previous;
    if (dtStatusFailed(status) || ref == 0) {
        return false;
    }
    point = glm::vec3(p[0], p[1], p[2]);
    return true;
}

NavMeshTriangulation NavMesh::CalculateTriangulation() {
    NavMeshTriangulation t;
    // Without an active mesh the result stays as constructed.
    if (const NavMeshData* data = active()) {
        t.vertices = data->triangulationVertices();
        t.indices = data->triangulationIndices();
        t.areas = data->triangulationAreas();
    }
    return t;
}

void NavMesh::SetRandomSeed(uint32_t seed) {
    // Restarts the sequence FindRandomPoint draws from, for the current store's state only.
    NavMeshState::Get().random.seed(seed);
}

}  // namespace engine
