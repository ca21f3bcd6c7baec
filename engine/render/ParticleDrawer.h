#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/render/DrawSettings.h"

namespace engine {

class Material;
class MeshDrawer;
class ParticleSystemRenderer;
struct ViewContext;

/// Turns a particle system's live particles into quads facing the view and draws them,
/// farthest first. Keeps its buffers between systems.
class ParticleDrawer {
public:
    /// settings come from the renderer's material (nullptr: alpha-blended, untextured) and
    /// say how to blend and clip; particles never write depth and show both faces. Without a
    /// texture they are soft round dots.
    void Draw(const ParticleSystemRenderer& renderer, const Material* material,
              DrawSettings settings, const ViewContext& view, MeshDrawer& drawer);

private:
    std::vector<int> m_order;
    std::vector<float> m_distance;
    std::vector<glm::vec3> m_centres;
    std::vector<glm::vec3> m_positions;
    std::vector<glm::vec2> m_uv;
    std::vector<glm::vec4> m_colors;
    std::vector<int> m_indices;
};

}  // namespace engine
