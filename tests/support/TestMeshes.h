#pragma once

#include <memory>

#include "engine/render/Mesh.h"

namespace testsupport {

/// A unit cube about the origin with a normal and a texture corner per face vertex.
std::shared_ptr<engine::Mesh> CubeMesh();
/// A quad in the xy plane from (-0.5, -0.5) to (0.5, 0.5), facing -z (the default view).
std::shared_ptr<engine::Mesh> QuadMesh();

}  // namespace testsupport
