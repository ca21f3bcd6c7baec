#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/render/Rasterizer.h"

namespace engine {

/// One soft round dot of the painting brush (the brush kind's pass 1).
struct BrushDot {
    /// The centre, texture coordinates.
    glm::vec2 point{0.0f};
    /// The texture's width over height.
    float aspect = 1.0f;
    /// 1 / the diameter in widths; 0 or less (or not a number) is no dot.
    float invSize = 1.0f;
    float invHardness = 4.0f;
    float flow = 1.0f;
    glm::vec4 color{1.0f};
};

/// Mixes the dot into the target where it lies: at distance r from its centre in radii
/// (horizontally in widths × invSize × 2, vertically the same over aspect), a pixel with r < 1
/// becomes mix(itself, color, clamp((1 − r) × invHardness, 0, 1) × flow). Only the pixels of
/// the dot's box are visited, so a stamp costs the dot's area, not the texture's.
void StampBrushDot(const RenderTarget& target, const BrushDot& dot);

}  // namespace engine
