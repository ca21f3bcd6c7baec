/*
 * Moves an agent over the mesh by joining Detour's path corridor, which holds the polygons still
 * ahead, to steering of its own. SetDestination and SetPath load the corridor. Step then makes
 * sure the agent stands on the active mesh, follows a node moved from outside, steers for the next
 * corner, bends that around neighbours, limits the change of velocity and slides along the surface
 * before it writes the node. m_position is the point on the mesh; the node stands m_baseOffset
 * above it. Enabled agents list themselves in NavMeshState, and the avoidance grid they share is
 * rebuilt from that list once a frame.
 */
#include "engine/nav/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourObstacleAvoidance.h>
#include <recastnavigation/DetourPathCorridor.h>
#include <recastnavigation/DetourProximityGrid.h>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(NavMeshAgent, Behaviour)

namespace {

constexpr int kMaxCorridor = 256;
constexpr int kMaxAgentPathPolys = 512;
constexpr int kMaxNeighbours = 8;
// Agents beyond this number are left out of the grid: they still avoid others but are not avoided.
// Grid ids are unsigned shorts, so it has to stay well below 65536.
constexpr int kMaxAgentsInGrid = 4096;

// Avoidance for the client's agents: a proximity grid of every agent, rebuilt once a frame,
// and one sampler reused by every agent.
struct AvoidanceState {
    AvoidanceState() : grid(dtAllocProximityGrid()), sampler(dtAllocObstacleAvoidanceQuery()) {
        // The pool needs one entry for each cell an agent's box touches. With cells of 2 units an
        // agent of radius 0.5 has a box 1 wide and touches at most 4 cells, hence four entries per
        // agent.
        grid->init(kMaxAgentsInGrid * 4, 2.0f);
        // No wall segments are reserved: sampling weighs other agents only, and the mesh's edges
        // are kept by movePosition in Step.
        sampler->init(kMaxNeighbours, 0);
    }
    ~AvoidanceState() {
        dtFreeProximityGrid(grid);
        dtFreeObstacleAvoidanceQuery(sampler);
    }
    // The destructor frees both Detour objects, so a copy would free them twice.
    AvoidanceState(const AvoidanceState&) = delete;
    AvoidanceState& operator=(const AvoidanceState&) = delete;

    dtProximityGrid* grid;
    dtObstacleAvoidanceQuery* sampler;
    int gridFrame = -1;
    std::vector<NavMeshAgent*> indexed;  // grid ids are indices into this
};

// Turns a quality of 1 to 4 into sampling effort: quality 1 tries 5 directions on 2 rings in 1
// pass, quality 4 tries 7 on 3 rings in 3 passes. The weights are the same for all. Entry 0 of
// each table is not read, since the clamp starts at 1 and Step skips avoidance at 0.
dtObstacleAvoidanceParams AvoidanceParams(int quality) {
    dtObstacleAvoidanceParams p;
    p.velBias = 0.4f;
    p.weightDesVel = 2.0f;
    p.weightCurVel = 0.75f;
    p.weightSide = 0.75f;
    p.weightToi = 2.5f;
    p.horizTime = 2.5f;
    p.gridSize = 33;
    static constexpr unsigned char kDivs[] = {5, 5, 5, 7, 7};
    static constexpr unsigned char kRings[] = {2, 2, 2, 2, 3};
    static constexpr unsigned char kDepth[] = {1, 1, 2, 3, 3};
    const int q = std::clamp(quality, 1, 4);
    p.adaptiveDivs = kDivs[q];
    p.adaptiveRings = kRings[q];
    p.adaptiveDepth = kDepth[q];
    return p;
}

// Yaw is measured from +Z toward +X: (0, 0, 1) gives 0 and (1, 0, 0) gives 90.
float YawOf(const glm::vec3& direction) {
    return glm::degrees(std::atan2(direction.x, direction.z));
}

float HorizontalLength(const glm::vec3& v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

}  // namespace

NavMeshAgent::NavMeshAgent() : m_corridor(std::make_unique<dtPathCorridor>()) {
    m_corridor->init(kMaxCorridor);
}

// NavMeshState holds plain pointers, so an agent destroyed while still listed has to take itself
// out.
NavMeshAgent::~NavMeshAgent() {
    if (m_registered) {
        std::erase(NavMeshState::Get().agents, this);
    }
}

void NavMeshAgent::SetObstacleAvoidanceType(int v) {
    m_avoidanceType = std::clamp(v, 0, 4);
}

void NavMeshAgent::SetAvoidancePriority(int v) {
    m_avoidancePriority = std::clamp(v, 0, 99);
}

// The agent is listed even when it finds no mesh. Avoid skips it until it is placed, and each Step
// tries the placement again, so the failure here is not final.
void NavMeshAgent::OnEnable() {
    if (!m_registered) {
        NavMeshState::Get().agents.push_back(this);
        m_registered = true;
    }
    if (!EnsureOnMesh()) {
        Log::Warning("Failed to create agent because it is not close enough to the NavMesh");
    }
}

void NavMeshAgent::OnDisable() {
    if (m_registered) {
        std::erase(NavMeshState::Get().agents, this);
        m_registered = false;
    }
    // With this cleared, the next EnsureOnMesh places the agent afresh from its node. m_stopped is
    // kept through a disable.
    m_onMesh = false;
    m_hasPath = false;
    m_velocity = glm::vec3(0.0f);
    m_desiredVelocity = glm::vec3(0.0f);
    m_remainingDistance = 0.0f;
    m_pathSerial = 0;
}

void NavMeshAgent::Update() {
    Step(Time::deltaTime());
}

// Puts the agent on the polygon nearest pos and drops its path. The state is cleared first, so a
// failure leaves the agent off the mesh and without a path. It does not touch the node; callers
// follow it with WriteNode.
bool NavMeshAgent::Place(const glm::vec3& pos) {
    NavMeshState& s = NavMeshState::Get();
    dtNavMeshQuery* query = s.query();
    m_onMesh = false;
    m_hasPath = false;
    m_pathSerial = 0;
    m_remainingDistance = 0.0f;
    if (query == nullptr) {
        return false;
    }
    const dtQueryFilter filter = NavFilter(m_areaMask);
    glm::vec3 nearest(0.0f);
    const float side = std::max(m_radius, NavMesh::kEndSideReach);
    const dtPolyRef ref = FindNearestPoly(
        *query, pos, glm::vec3(side, std::max(m_height, NavMesh::kEndHeightReach), side), filter,
        &nearest);
    if (ref == 0) {
        return false;
    }
    m_position = nearest;
    // The corridor becomes this one polygon with its target at the agent, which gives movePosition
    // a valid start even without a path.
    m_corridor->reset(ref, &nearest.x);
    m_meshId = s.activeId;
    m_onMesh = true;
    m_velocity = glm::vec3(0.0f);
    m_destination = nearest;
    return true;
}

// An agent stays where it is while its mesh is the active one and its first polygon is still
// valid. Otherwise it is placed again from the node, which loses the path. The mesh id is compared
// as well because a polygon reference from one mesh may happen to be valid in another.
bool NavMeshAgent::EnsureOnMesh() {
    NavMeshState& s = NavMeshState::Get();
    if (m_onMesh && m_meshId == s.activeId && s.query() != nullptr &&
        s.query()->getAttachedNavMesh()->isValidPolyRef(m_corridor->getFirstPoly())) {
        return true;
    }
    if (!Place(transform()->position() - glm::vec3(0.0f, m_baseOffset, 0.0f))) {
        return false;
    }
    WriteNode();
    return true;
}

bool NavMeshAgent::Warp(const glm::vec3& pos) {
    if (!Place(pos)) {
        return false;
    }
    WriteNode();
    return true;
}

void NavMeshAgent::WriteNode() {
    const glm::vec3 node = m_position + glm::vec3(0.0f, m_baseOffset, 0.0f);
    if (m_updatePosition) {
        transform()->SetPosition(node);
    }
    // Read back rather than copied from node, so rounding inside the Transform does not look like
    // an outside move to FollowNode. When the agent does not write positions this just records
    // where the node is.
    m_written = transform()->position();
}

void NavMeshAgent::FollowNode() {
    // Someone else moved the node (a knock-back, a script): follow it along the surface,
    // which stops at the mesh's edges.
    const glm::vec3 node = transform()->position();
    // A difference under 1e-5 on each axis counts as no move. With position updates off, the node
    // may go its own way and the agent ignores it.
    if (!m_updatePosition ||
        glm::all(glm::lessThan(glm::abs(node - m_written), glm::vec3(1e-5f)))) {
        return;
    }
    NavMeshState& s = NavMeshState::Get();
    const dtQueryFilter filter = NavFilter(m_areaMask);
    const glm::vec3 wanted = node - glm::vec3(0.0f, m_baseOffset, 0.0f);
    // movePosition slides the corridor's start along the surface and may stop short of wanted, so
    // the position is read back from the corridor and the node is then put there.
    m_corridor->movePosition(&wanted.x, s.query(), &filter);
    const float* p = m_corridor->getPos();
    m_position = glm::vec3(p[0], p[1], p[2]);
    WriteNode();
}

// Uses the same corner search as Steer, so remainingDistance() has a value as soon as a path is
// set, before the next Step.
float NavMeshAgent::MeasureRemaining(bool* reachesEnd) {
    Corners corners;
    FindCorners(corners);
    *reachesEnd = corners.reachesEnd;
    return corners.remaining;
}

// Adds up the straight legs from the agent through at most 4 corners. If the path's end is not
// among them, the straight line from the last corner to the target is added, so a long path reads
// short: legs of 10 in all and a target 6 further on give 16, however much the rest winds. No
// corners means the end is reached, with 0 remaining.
void NavMeshAgent::FindCorners(Corners& out) {
    NavMeshState& s = NavMeshState::Get();
    const dtQueryFilter filter = NavFilter(m_areaMask);
    unsigned char flags[Corners::kMax];
    dtPolyRef refs[Corners::kMax];
    out.count =
        m_corridor->findCorners(&out.points[0].x, flags, refs, Corners::kMax, s.query(), &filter);
    out.reachesEnd = out.count == 0 || (flags[out.count - 1] & DT_STRAIGHTPATH_END) != 0;
    out.remaining = 0.0f;
    glm::vec3 from = m_position;
    for (int i = 0; i < out.count; ++i) {
        out.remaining += glm::distance(from, out.points[i]);
        from = out.points[i];
    }
    if (!out.reachesEnd) {
        const float* t = m_corridor->getTarget();
        out.remaining += glm::distance(from, glm::vec3(t[0], t[1], t[2]));
    }
}

// The agent's own path stays as it is while the agent is on the mesh. One that is off it is placed
// first, which may move the node.
bool NavMeshAgent::CalculatePath(const glm::vec3& target, NavMeshPath& path) {
    if (!EnsureOnMesh()) {
        path.ClearCorners();
        return false;
    }
    // From the polygon the agent stands on: no search for the start.
    NavMeshState& s = NavMeshState::Get();
    return PathFromPoly(*s.query(), m_corridor->getFirstPoly(), m_position, target,
                        NavFilter(m_areaMask), path);
}

// Plans from the agent's polygon to the one nearest target and loads the result into the corridor.
// The earlier path is replaced only once the search has found something, so an unreachable spot
// far from the mesh leaves an agent on its old path.
bool NavMeshAgent::SetDestination(const glm::vec3& target) {
    if (!isActiveAndEnabled() || !EnsureOnMesh()) {
        return false;
    }
    NavMeshState& s = NavMeshState::Get();
    dtNavMeshQuery* query = s.query();
    const dtQueryFilter filter = NavFilter(m_areaMask);
    glm::vec3 end(0.0f);
    const dtPolyRef endRef = FindNearestPoly(
        *query, target,
        glm::vec3(NavMesh::kEndSideReach, NavMesh::kEndHeightReach, NavMesh::kEndSideReach), filter,
        &end);
    if (endRef == 0) {
        return false;
    }
    dtPolyRef polys[kMaxAgentPathPolys];
    int count = 0;
    query->findPath(m_corridor->getFirstPoly(), endRef, &m_position.x, &end.x, &filter, polys,
                    &count, kMaxAgentPathPolys);
    if (count == 0) {
        return false;
    }
    // When the end cannot be reached, findPath returns the way to the polygon it found closest to
    // it. The end is then moved to that polygon's nearest point, because the corridor's target has
    // to lie in its last polygon.
    if (polys[count - 1] != endRef) {
        float closest[3];
        query->closestPointOnPoly(polys[count - 1], &end.x, closest, nullptr);
        end = glm::vec3(closest[0], closest[1], closest[2]);
    }
    m_corridor->setCorridor(&end.x, polys, std::min(count, kMaxCorridor));
    m_destination = end;
    m_hasPath = true;
    // This path belongs to no path object, so a later SetPath must not take it for the one already
    // followed.
    m_pathSerial = 0;
    bool reachesEnd = false;
    m_remainingDistance = MeasureRemaining(&reachesEnd);
    return true;
}

bool NavMeshAgent::SetPath(const NavMeshPath& path) {
    if (!isActiveAndEnabled() || !EnsureOnMesh()) {
        return false;
    }
    NavMeshState& s = NavMeshState::Get();
    // Polygon references mean something only in the mesh they came from, so a path from another
    // mesh is refused before any is used.
    if (path.status() == NavMeshPathStatus::PathInvalid || path.polygons().empty() ||
        path.corners().empty() || path.meshId() != s.activeId) {
        return false;
    }
    // Leaves the corridor alone, so setting the same path every frame does not restart it.
    if (m_hasPath && path.serial() == m_pathSerial) {
        return true;  // the path the agent already follows
    }
    const std::vector<uint32_t>& polys = path.polygons();
    const dtPolyRef here = m_corridor->getFirstPoly();
    const auto at = std::find(polys.begin(), polys.end(), here);
    const glm::vec3 end = path.corners().back();
    // Polygons already behind the agent are dropped: on a path 10, 11, 12, 13 an agent standing on
    // 12 gets the corridor 12, 13.
    if (at != polys.end()) {
        const auto from = static_cast<size_t>(at - polys.begin());
        m_corridor->setCorridor(
            &end.x, &polys[from],
            static_cast<int>(std::min<size_t>(polys.size() - from, kMaxCorridor)));
    } else {
        // Off the path: join it at its first polygon.
        dtNavMeshQuery* query = s.query();
        const dtQueryFilter filter = NavFilter(m_areaMask);
        dtPolyRef join[kMaxAgentPathPolys];
        int count = 0;
        const glm::vec3 start = path.corners().front();
        query->findPath(here, polys.front(), &m_position.x, &start.x, &filter, join, &count,
                        kMaxAgentPathPolys);
        // A partial way would leave a gap between two polygons of the corridor that are not
        // neighbours.
        if (count == 0 || join[count - 1] != polys.front()) {
            return false;
        }
        // The join ends on the polygon the path begins with, so its last entry is left out: A, B,
        // C and C, D become A, B, C, D.
        std::vector<dtPolyRef> whole(join, join + count - 1);
        whole.insert(whole.end(), polys.begin(), polys.end());
        m_corridor->setCorridor(&end.x, whole.data(),
                                static_cast<int>(std::min<size_t>(whole.size(), kMaxCorridor)));
    }
    m_destination = end;
    m_hasPath = true;
    m_pathSerial = path.serial();
    bool reachesEnd = false;
    m_remainingDistance = MeasureRemaining(&reachesEnd);
    return true;
}

// Works the corners out anew from the agent's present position through the polygons left in the
// corridor; an agent without a path gives an empty one.
NavMeshPath NavMeshAgent::path() const {
    NavMeshPath out;
    NavMeshState& s = NavMeshState::Get();
    dtNavMeshQuery* query = s.query();
    if (!m_hasPath || !m_onMesh || query == nullptr) {
        return out;
    }
    const int count = m_corridor->getPathCount();
    const dtPolyRef* polys = m_corridor->getPath();
    std::vector<float> straight(static_cast<size_t>(kMaxCorridor) * 3);
    int corners = 0;
    query->findStraightPath(&m_position.x, m_corridor->getTarget(), polys, count, straight.data(),
                            nullptr, nullptr, &corners, kMaxCorridor);
    if (corners == 0) {
        return out;
    }
    out.Assign(straight.data(), corners, polys, count, NavMeshPathStatus::PathComplete, m_meshId);
    return out;
}

// The velocity is left alone, so a moving agent brakes at its acceleration over the next steps
// instead of halting at once.
void NavMeshAgent::ResetPath() {
    if (m_onMesh) {
        m_corridor->reset(m_corridor->getFirstPoly(), &m_position.x);
    }
    m_hasPath = false;
    m_pathSerial = 0;
    m_remainingDistance = 0.0f;
    m_destination = m_position;
}

// Gives the wanted horizontal velocity toward the next corner. Arriving yields zero but keeps
// m_hasPath set; the path lasts until it is reset, replaced or lost with the placement.
glm::vec3 NavMeshAgent::Steer() {
    if (!m_hasPath) {
        return glm::vec3(0.0f);
    }
    Corners corners;
    FindCorners(corners);
    m_remainingDistance = corners.count == 0 ? 0.0f : corners.remaining;
    if (corners.count == 0 || m_stopped || corners.remaining <= m_stoppingDistance) {
        return glm::vec3(0.0f);
    }
    glm::vec3 toward = corners.points[0] - m_position;
    // A corner right under the agent gives no direction, so the one after it is used.
    if (HorizontalLength(toward) < 1e-4f && corners.count > 1) {
        toward = corners.points[1] - m_position;
    }
    toward.y = 0.0f;
    const float length = HorizontalLength(toward);
    if (length < 1e-6f) {
        return glm::vec3(0.0f);
    }
    // Brake so as to stop at the stopping distance.
    const float brake =
        std::sqrt(2.0f * std::max(0.0f, m_acceleration) * (corners.remaining - m_stoppingDistance));
    // Stopping from speed v takes v * v / (2 * acceleration) units. At acceleration 8 with 1 unit
    // to go the limit is 4, so a speed of 3.5 holds; with 0.25 to go it is 2.
    return toward / length * std::max(0.0f, std::min(m_speed, brake));
}

glm::vec3 NavMeshAgent::Avoid(const glm::vec3& desired) {
    NavMeshState& s = NavMeshState::Get();
    AvoidanceState& a = StateStore::Current().Get<AvoidanceState>();
    // The first agent to get here in a frame builds the grid for the rest. Boxes are from that
    // moment, while the positions and velocities read below are current.
    if (a.gridFrame != Time::frameCount()) {
        a.gridFrame = Time::frameCount();
        a.grid->clear();
        a.indexed.clear();
        for (NavMeshAgent* other : s.agents) {
            if (!other->m_onMesh || a.indexed.size() >= kMaxAgentsInGrid) {
                continue;
            }
            const glm::vec3& p = other->m_position;
            const float r = other->m_radius;
            a.grid->addItem(static_cast<unsigned short>(a.indexed.size()), p.x - r, p.z - r,
                            p.x + r, p.z + r);
            a.indexed.push_back(other);
        }
    }
    // A radius of 0.5 and a speed of 3.5 look 7.5 units around.
    const float range = m_radius * 8.0f + m_speed;
    unsigned short ids[32];
    const int found = a.grid->queryItems(m_position.x - range, m_position.z - range,
                                         m_position.x + range, m_position.z + range, ids, 32);
    a.sampler->reset();
    int circles = 0;
    for (int i = 0; i < found && circles < kMaxNeighbours; ++i) {
        if (ids[i] >= a.indexed.size()) {
            continue;
        }
        NavMeshAgent* other = a.indexed[ids[i]];
        // Agents of equal priority avoid each other. Between 40 and 50, the agent with 50 gives
        // way and the one with 40 carries on.
        if (other == this || other->m_avoidancePriority > m_avoidancePriority) {
            continue;
        }
        const glm::vec3 d = other->m_position - m_position;
        // Leaves out agents on another storey: two of height 2 ignore each other once their
        // heights differ by more than 2.
        if (std::abs(d.y) > (m_height + other->m_height) * 0.5f || HorizontalLength(d) > range) {
            continue;
        }
        a.sampler->addCircle(&other->m_position.x, other->m_radius, &other->m_velocity.x,
                             &other->m_desiredVelocity.x);
        ++circles;
    }
    // With nobody to avoid, the steering result is kept exactly instead of being sampled.
    if (circles == 0) {
        return desired;
    }
    const dtObstacleAvoidanceParams params = AvoidanceParams(m_avoidanceType);
    glm::vec3 chosen(0.0f);
    a.sampler->sampleVelocityAdaptive(&m_position.x, m_radius, m_speed, &m_velocity.x, &desired.x,
                                      &chosen.x, &params, nullptr);
    return chosen;
}

void NavMeshAgent::Turn(const glm::vec3& direction, float dt) {
    if (HorizontalLength(direction) < 1e-3f) {
        return;
    }
    Transform* t = transform();
    const float current = t->eulerAngles().y;
    // Folds the difference into -180 to 180 so the agent turns the short way: from 350 to 10 it is
    // -340, which becomes 20.
    float delta = std::fmod(YawOf(direction) - current, 360.0f);
    if (delta > 180.0f) {
        delta -= 360.0f;
    } else if (delta < -180.0f) {
        delta += 360.0f;
    }
    const float step = std::max(0.0f, m_angularSpeed) * dt;
    const float yaw = current + std::clamp(delta, -step, step);
    // Only yaw is written, so pitch and roll on the node are lost.
    t->SetRotation(glm::angleAxis(glm::radians(yaw), glm::vec3(0.0f, 1.0f, 0.0f)));
}

void NavMeshAgent::Step(float dt) {
    // The negated test also turns away a dt that is not a number.
    if (!isActiveAndEnabled() || !(dt > 0.0f) || !EnsureOnMesh()) {
        return;
    }
    // Has to come before Steer, so that the corners are found from where the node really is.
    FollowNode();
    glm::vec3 desired = Steer();
    // A stopped agent holds its place. One that has merely arrived still goes through avoidance
    // and may step aside.
    if (m_avoidanceType > 0 && !m_stopped) {
        desired = Avoid(desired);
    }
    // Agents that step later read this as the velocity this one is heading for.
    m_desiredVelocity = desired;
    glm::vec3 change = desired - m_velocity;
    const float limit = std::max(0.0f, m_acceleration) * dt;
    const float size = glm::length(change);
    // At acceleration 8 and a dt of 0.05 the velocity changes by at most 0.4, so reaching 3.5 from
    // rest takes 9 steps.
    if (size > limit) {
        change *= limit / size;
    }
    m_velocity += change;
    m_velocity.y = 0.0f;
    const float speed = HorizontalLength(m_velocity);
    if (speed > 1e-6f) {
        glm::vec3 step = m_velocity * dt;
        // Never past the end of the path.
        if (m_hasPath) {
            const float* t = m_corridor->getTarget();
            const glm::vec3 left(t[0] - m_position.x, 0.0f, t[2] - m_position.z);
            const float leftLength = HorizontalLength(left);
            // Cuts the step only when the path left is a straight level line to the target; with a
            // corner between, the remaining distance is longer than leftLength. With 0.05 left, a
            // step of 0.175 is scaled down to 0.05.
            if (m_remainingDistance <= leftLength + 1e-4f && HorizontalLength(step) > leftLength) {
                step *= leftLength / HorizontalLength(step);
            }
        }
        NavMeshState& s = NavMeshState::Get();
        const dtQueryFilter filter = NavFilter(m_areaMask);
        const glm::vec3 wanted = m_position + step;
        m_corridor->movePosition(&wanted.x, s.query(), &filter);
        const float* p = m_corridor->getPos();
        m_position = glm::vec3(p[0], p[1], p[2]);
        if (m_updateRotation) {
            Turn(m_velocity, dt);
        }
    }
    // Done even when the agent did not move, so a changed base offset reaches the node.
    WriteNode();
}

}  // namespace engine
