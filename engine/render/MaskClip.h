#pragma once

#include <glm/glm.hpp>

namespace engine {

class Mask;
class Material;
class Rasterizer;
class Transform;
struct RasterState;
struct ViewContext;

/// The UI mask as the rasteriser draws it: a renderer's material that tests the mask
/// stencil ("_StencilComp" 3, "equal", or the shader "UI/ParticleMask") draws only inside
/// the rectangle of the nearest enabled mask above it, and nothing without one.
class MaskClip {
public:
    /// Whether the material draws only where the UI mask wrote the stencil.
    static bool TestsMask(const Material* material);
    /// Narrows the scissor for one renderer of node drawn with material; false when it
    /// must draw nothing.
    static bool ForRenderer(const Transform& node, const Material* material,
                            const ViewContext& view, RasterState& state);
    /// Narrows the scissor to the pixels of the raster's viewport inside the mask's
    /// rectangle, its corners taken through worldToClip.
    static void Narrow(const Mask& mask, const glm::mat4& worldToClip, const Rasterizer& raster,
                       RasterState& state);
};

}  // namespace engine
