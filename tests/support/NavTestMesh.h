#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/nav/NavMeshBaker.h"

namespace testsupport {

/// A 20 × 20 floor (top at y = 0, centred on the origin) with a 4 × 4 box in its middle
/// that is not walkable: the smallest scene where a path must go round something.
struct NavTestScene {
    static constexpr float kHalfFloor = 10.0f;
    static constexpr float kHalfBox = 2.0f;

    static engine::WalkableGeometry Geometry();
    /// Coarser than the default so tests bake in milliseconds.
    static engine::NavMeshBakeSettings Settings();
    /// Baked anew: an asset belongs to the client that made it.
    static std::shared_ptr<const engine::NavMeshData> Mesh();
};

}  // namespace testsupport
