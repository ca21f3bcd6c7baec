#pragma once

#include "engine/core/Rect.h"
#include "engine/render/PostProcessing.h"

namespace engine {

class RenderTexture;

/// The post-processing stack's effects, done on the picture in software: antialiasing, then
/// bloom, then colour grading with tonemapping, each when its model is enabled, within the
/// pixels of area (docs/renderer.md gives the formulas). Alpha is kept.
class PostProcessingPasses {
public:
    static void Apply(const PostProcessingProfile& profile, RenderTexture& target,
                      const Rect& area);
};

}  // namespace engine
