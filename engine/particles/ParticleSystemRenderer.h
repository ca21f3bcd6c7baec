#pragma once

#include "engine/render/Renderer.h"

namespace engine {

class ParticleSystem;

/// Draws the particles of the ParticleSystem on its object as quads that face the camera:
/// each one its particle's size across (in the system's space, so the node's scale applies)
/// and its colour times the material's "_Color", with the material's texture (a soft round
/// dot without one), blended by the material's kind (alpha blending without a material).
/// Within one system the farthest particle is drawn first.
class ParticleSystemRenderer : public Renderer {
    ENGINE_COMPONENT(ParticleSystemRenderer)

public:
    /// The system it draws, or nullptr.
    const ParticleSystem* system() const;

    /// Around every live particle (its size included), in world space; an empty box at its
    /// position when there are none.
    Bounds bounds() const override;
};

}  // namespace engine
