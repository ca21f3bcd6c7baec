/*
 * Builds the geometry and bake settings of one small scene and bakes them into a navigation mesh.
 * A failed bake is thrown with the baker's own error text, so the caller never receives a null
 * mesh.
 */
#include "tests/support/NavTestMesh.h"

#include <stdexcept>
#include <string>

namespace testsupport {

engine::WalkableGeometry NavTestScene::Geometry() {
    engine::WalkableGeometry g;
    g.AddBox({-kHalfFloor, -0.5f, -kHalfFloor}, {kHalfFloor, 0.0f, kHalfFloor}, 0);
    // The box stands on the floor's top at y = 0, and its area id is what marks it as not
    // walkable.
    g.AddBox({-kHalfBox, 0.0f, -kHalfBox}, {kHalfBox, 2.0f, kHalfBox},
             engine::NavMeshBaker::kNotWalkableArea);
    return g;
}

engine::NavMeshBakeSettings NavTestScene::Settings() {
    engine::NavMeshBakeSettings s;
    s.cellSize = 0.2f;
    s.cellHeight = 0.1f;
    s.agentRadius = 0.3f;
    return s;
}

std::shared_ptr<const engine::NavMeshData> NavTestScene::Mesh() {
    std::string error;
    auto baked = engine::NavMeshBaker::Bake(Geometry(), Settings(), "test.navmesh", &error);
    if (baked == nullptr) {
        throw std::runtime_error("the test scene does not bake: " + error);
    }
    return baked;
}

}  // namespace testsupport
