/*
 * Answers path, sampling and random-point queries on the navigation mesh, keeping results in one
 * state object taken from the current StateStore. Path queries fill the shared path and then copy
 * its corners, which callers read back by index with GetCorner; CalculateRoamPath and GetRoam work
 * the same way on a separate buffer. Raycast is the stepped sampler behind CheckNavMeshArea, which
 * in turn supplies the area mask for RandomAreaPos and CalculateRoamPath. A returned count is
 * valid only until the next query that writes the same buffer.
 */
#include "world/NavMeshTool.h"

#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMeshAgent.h"

namespace {

// A longer stepped ray is a mistake in the caller's numbers, not a query worth running.
constexpr int kMaxRaySteps = 100000;

// The generator starts from a fixed seed, so a fresh state repeats the same draws until
// SetRandomSeed changes it.
struct NavMeshToolState {
    engine::NavMeshPath s_navMeshPath;
    std::array<glm::vec3, NavMeshTool::kMaxCorners> s_corners{};
    std::array<glm::vec3, NavMeshTool::kMaxRoams> s_roams{};
    std::mt19937 random{0x6e61};
};

NavMeshToolState& State() {
    return engine::StateStore::Current().Get<NavMeshToolState>();
}

// Each call advances the shared generator, so an added draw shifts every later random result for
// the same seed.
float Uniform(float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(State().random);
}

float PathLength(const engine::NavMeshPath& path) {
    float length = 0.0f;
    const auto& corners = path.corners();
    for (size_t i = 1; i < corners.size(); ++i) {
        length += glm::distance(corners[i - 1], corners[i]);
    }
    return length;
}

}  // namespace

// Read only indices below the returned count: GetCorner checks just the buffer size, so a higher
// index can give a corner of an earlier path.
int NavMeshTool::CachePathCorners(const engine::NavMeshPath& path) {
    return path.GetCornersNonAlloc(State().s_corners.data(), kMaxCorners);
}

int NavMeshTool::CalculatePath(engine::NavMeshAgent* agent, const glm::vec3& destPos) {
    NavMeshToolState& s = State();
    if (agent == nullptr || !agent->CalculatePath(destPos, s.s_navMeshPath)) {
        s.s_navMeshPath.ClearCorners();
        return 0;
    }
    return CachePathCorners(s.s_navMeshPath);
}

int NavMeshTool::CalculatePathByPoint(const glm::vec3& srcPos, const glm::vec3& destPos,
                                      int areaMask) {
    NavMeshToolState& s = State();
    // Unlike CalculatePath, a failure here does not clear the shared path, so rely on the returned
    // 0 and not on navMeshPath().
    if (!engine::NavMesh::CalculatePath(srcPos, destPos, areaMask, s.s_navMeshPath)) {
        return 0;
    }
    return CachePathCorners(s.s_navMeshPath);
}

glm::vec3 NavMeshTool::GetCorner(int index) {
    ENGINE_WARN_IF(index < 0 || index >= kMaxCorners, glm::vec3(0.0f),
                   "NavMeshTool.GetCorner: index {} is outside 0 to {}", index, kMaxCorners - 1);
    return State().s_corners[static_cast<size_t>(index)];
}

const engine::NavMeshPath& NavMeshTool::navMeshPath() {
    return State().s_navMeshPath;
}

engine::NavMeshHit NavMeshTool::Raycast(const glm::vec3& sourcePosition,
                                        const glm::vec3& targetPosition, int areaMask,
                                        float density) {
    // A density of 0 or less has no step to take.
    if (!(density > 0.0f) || !std::isfinite(density)) {
        return {};
    }
    const glm::vec3 span = targetPosition - sourcePosition;
    const float length = glm::length(span);
    // A length of 10 with density 1 gives 10 samples, at 0 to 9 from the source. Lengths under
    // half a density round to 0 and return below, which also keeps a zero length out of the later
    // division.
    const float steps = std::round(length / density);
    if (!std::isfinite(steps) || steps <= 0.0f) {
        return {};
    }
    // The limit must precede the cast to int, which could not hold a huge step count.
    ENGINE_WARN_IF(steps > kMaxRaySteps, engine::NavMeshHit{},
                   "NavMeshTool.Raycast: {} steps of {} is too many", steps, density);
    const glm::vec3 step = span / length * density;
    const int n = static_cast<int>(steps);
    engine::NavMeshHit hit;
    for (int i = 0; i < n; ++i) {
        if (engine::NavMesh::SamplePosition(sourcePosition + step * static_cast<float>(i), hit,
                                            density, areaMask)) {
            hit.distance = glm::distance(sourcePosition, hit.position);
            return hit;
        }
    }
    return {};
}

int NavMeshTool::CheckNavMeshArea(const glm::vec3& pos, float fixableMistake) {
    const glm::vec3 up(0.0f, fixableMistake, 0.0f);
    // The ray runs downward, so the highest surface in range wins. With 5 it samples from 5 above
    // to 4 below; under 0.25 the ray rounds to no steps and the result is 0.
    const engine::NavMeshHit hit = Raycast(pos + up, pos - up, engine::NavMesh::AllAreas, 1.0f);
    return hit.hit ? hit.mask : 0;
}

std::optional<glm::vec3> NavMeshTool::FindValidNavMeshPos(const glm::vec3& pos, int areaMask) {
    engine::NavMeshHit hit;
    float reach = 1.0f;
    // A mesh 3 units away is missed at reach 1 and 2 and found at 4, so close points never pay for
    // a wide search.
    for (int i = 0; i < 10; ++i, reach *= 2.0f) {
        if (engine::NavMesh::SamplePosition(pos, hit, reach, areaMask)) {
            return hit.position;
        }
    }
    return std::nullopt;
}

glm::vec3 NavMeshTool::CheckValidNavMeshPos(const glm::vec3& pos, int areaMask) {
    // A zero result can also be a real point at the origin; FindValidNavMeshPos tells the two
    // apart.
    return FindValidNavMeshPos(pos, areaMask).value_or(glm::vec3(0.0f));
}

glm::vec3 NavMeshTool::RandomPos() {
    const engine::NavMeshData* mesh = engine::NavMesh::active();
    if (mesh == nullptr || mesh->triangulationIndices().size() < 3) {
        return glm::vec3(0.0f);
    }
    const auto& indices = mesh->triangulationIndices();
    const auto& vertices = mesh->triangulationVertices();
    const int triangles = static_cast<int>(indices.size() / 3);
    // Both bounds are inclusive, hence triangles − 1. Each triangle is equally likely whatever its
    // size.
    const int t = std::uniform_int_distribution<int>(0, triangles - 1)(State().random);
    const glm::vec3& p = vertices[static_cast<size_t>(indices[static_cast<size_t>(t) * 3])];
    const glm::vec3& q = vertices[static_cast<size_t>(indices[static_cast<size_t>(t) * 3 + 1])];
    const glm::vec3& r = vertices[static_cast<size_t>(indices[static_cast<size_t>(t) * 3 + 2])];
    // Picks a point on edge p–q, then one between r and it, so the result stays within the
    // triangle.
    const glm::vec3 a = p + (q - p) * Uniform(0.0f, 1.0f);
    return r + (a - r) * Uniform(0.0f, 1.0f);
}

glm::vec3 NavMeshTool::RandomAreaPos(const glm::vec3& startPos, float radius) {
    const int mask = CheckNavMeshArea(startPos, 5.0f);
    glm::vec3 inside(0.0f);
    // Redraws until the cube's point falls in the unit ball, about two tries on average.
    do {
        inside = glm::vec3(Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f), Uniform(-1.0f, 1.0f));
    } while (glm::dot(inside, inside) > 1.0f);
    engine::NavMeshHit hit;
    // The search reaches radius around the offset point, so the result can lie up to twice radius
    // from startPos.
    if (engine::NavMesh::SamplePosition(startPos + inside * radius, hit, radius, mask)) {
        return hit.position;
    }
    return glm::vec3(0.0f);
}

int NavMeshTool::CalculateRoamPath(const glm::vec3& startPos, float radius) {
    NavMeshToolState& s = State();
    const int mask = CheckNavMeshArea(startPos, 5.0f);
    const float start = Uniform(0.0f, 360.0f);
    constexpr int k = kMaxRoams - 1;
    // A local path leaves the shared path and its corners as the last path query set them.
    engine::NavMeshPath path;
    int count = 0;
    for (int c = 0; c < k;) {
        const float angle =
            (start + (360.0f / k) * static_cast<float>(c)) * (std::numbers::pi_v<float> / 180.0f);
        const glm::vec3 target =
            startPos + glm::vec3(std::sin(angle), 0.0f, std::cos(angle)) * radius;
        // Rejects targets reached only by a winding or long detour: with radius 10 the path must
        // be under 20 and have at most four corners.
        if (engine::NavMesh::CalculatePath(startPos, target, mask, path) &&
            path.corners().size() < 5 && PathLength(path) < 2.0f * radius) {
            s.s_roams[static_cast<size_t>(count++)] = path.corners().back();
            // Directions are 360/7, about 51 degrees, apart. A success skips three, so at most c =
            // 0, 3 and 6 succeed, and with startPos the count never exceeds 4.
            c += 3;
        } else {
            c += 1;
        }
    }
    if (count == 0) {
        return 0;
    }
    s.s_roams[static_cast<size_t>(count++)] = startPos;
    return count;
}

glm::vec3 NavMeshTool::GetRoam(int index) {
    ENGINE_WARN_IF(index < 0 || index >= kMaxRoams, glm::vec3(0.0f),
                   "NavMeshTool.GetRoam: index {} is outside 0 to {}", index, kMaxRoams - 1);
    return State().s_roams[static_cast<size_t>(index)];
}

void NavMeshTool::SetRandomSeed(uint32_t seed) {
    State().random.seed(seed);
}
