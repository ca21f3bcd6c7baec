#pragma once

#include <memory>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "engine/nav/NavMeshData.h"

namespace navbench {

/// A 60 × 60 floor with a grid of 16 pillars: paths between random points turn round some.
std::shared_ptr<engine::NavMeshData> BakeScene();
/// Points on the floor and clear of the pillars, the same for every run.
std::vector<glm::vec3> ScenePoints(size_t count, uint32_t seed);

}  // namespace navbench
