/*
 * Bakes a floor with square pillars into a navigation mesh and draws random points that keep clear
 * of them. Both parts compute the same pillar grid separately, so a change to its spacing or count
 * must be made in each.
 */
#include "NavBenchScene.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/nav/NavMeshBaker.h"

namespace navbench {
namespace {

constexpr float kHalf = 30.0f;
constexpr float kPillar = 1.5f;

// Centres lie at -22.5, -7.5, 7.5 and 22.5 on both axes. With the margin of 1, a point less than
// 2.5 from a centre on both axes is near.
bool NearPillar(const glm::vec3& p) {
    for (int i = -2; i <= 1; ++i) {
        for (int j = -2; j <= 1; ++j) {
            const float cx = 7.5f + 15.0f * static_cast<float>(i);
            const float cz = 7.5f + 15.0f * static_cast<float>(j);
            if (std::abs(p.x - cx) < kPillar + 1.0f && std::abs(p.z - cz) < kPillar + 1.0f) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::shared_ptr<engine::NavMeshData> BakeScene() {
    engine::WalkableGeometry g;
    g.AddBox({-kHalf, -0.5f, -kHalf}, {kHalf, 0.0f, kHalf}, 0);
    for (int i = -2; i <= 1; ++i) {
        for (int j = -2; j <= 1; ++j) {
            const float cx = 7.5f + 15.0f * static_cast<float>(i);
            const float cz = 7.5f + 15.0f * static_cast<float>(j);
            g.AddBox({cx - kPillar, 0.0f, cz - kPillar}, {cx + kPillar, 3.0f, cz + kPillar},
                     engine::NavMeshBaker::kNotWalkableArea);
        }
    }
    engine::NavMeshBakeSettings s;
    s.cellSize = 0.25f;
    s.cellHeight = 0.1f;
    std::string error;
    auto mesh = engine::NavMeshBaker::Bake(g, s, "bench.navmesh", &error);
    // Callers never receive null: a failed bake throws with the baker's message.
    if (mesh == nullptr) {
        throw std::runtime_error(error);
    }
    return mesh;
}

std::vector<glm::vec3> ScenePoints(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-kHalf + 2.0f, kHalf - 2.0f);
    std::vector<glm::vec3> points;
    // Rejected points are drawn again, so exactly count points come back.
    while (points.size() < count) {
        const glm::vec3 p(coordinate(random), 0.0f, coordinate(random));
        if (!NearPillar(p)) {
            points.push_back(p);
        }
    }
    return points;
}

}  // namespace navbench
