#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/render/Rasterizer.h"
#include "engine/render/Shader.h"

namespace engine {

class Material;
class MaterialPropertyBlock;
class Texture;

/// What one draw takes from a material, a renderer's property block and the shader globals
/// (in that order of precedence): the shading kind, the rasteriser's state and the colour.
struct DrawSettings {
    ShadingKind kind = ShadingKind::Lit;
    RasterState state;
    /// "_Color" × nothing else; vertex colours and light come on top.
    glm::vec4 color{1.0f};
    /// Keeps the texture the state points at alive for the draw.
    std::shared_ptr<Texture> texture;

    /// replacement, when given, decides the kind instead of the material's shader.
    static DrawSettings Resolve(const Material* material, const MaterialPropertyBlock* block,
                                const Shader* replacement = nullptr);
    /// The rasteriser's state for a kind: blending, depth and culling.
    static RasterState StateFor(ShadingKind kind);
};

}  // namespace engine
