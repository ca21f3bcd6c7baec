/*
 * Finds the particle system on the same object and works out a world-space box from its live
 * particles, falling back to the base class's box when there are none.
 */
#include "engine/particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <limits>

#include "engine/particles/ParticleSystem.h"
#include "engine/scene/GameObject.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(ParticleSystemRenderer, Renderer)

const ParticleSystem* ParticleSystemRenderer::system() const {
    return gameObject()->GetComponent<ParticleSystem>();
}

Bounds ParticleSystemRenderer::bounds() const {
    const ParticleSystem* particles = system();
    if (particles == nullptr || particles->particles().empty()) {
        return Renderer::bounds();
    }
    const glm::mat4 model = transform()->localToWorldMatrix();
    // The columns of the matrix carry the axis scales, and the largest is used for the size: scale
    // (1, 2, 1) with size 1 gives a half of 1.
    const float scale =
        std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                  glm::length(glm::vec3(model[2]))});
    // The corners start inside out, so the first particle sets both.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const Particle& p : particles->particles()) {
        const glm::vec3 at(model * glm::vec4(p.position, 1.0f));
        const float half = 0.5f * p.size * scale;
        lo = glm::min(lo, at - half);
        hi = glm::max(hi, at + half);
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace engine
