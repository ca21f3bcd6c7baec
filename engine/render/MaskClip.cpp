/*
 * Stands in for a stencil buffer by shrinking the scissor rectangle to the screen box of a UI
 * mask. A material is first asked whether it tests the mask; if so, the mask is found from the
 * node and its four corners are projected into the viewport. The result is the overlap with the
 * scissor already in the state, so earlier limits hold.
 */
#include "engine/render/MaskClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/Material.h"
#include "engine/render/MeshDrawer.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

constexpr float kStencilEqual = 3.0f;

}  // namespace

bool MaskClip::TestsMask(const Material* material) {
    if (material == nullptr) {
        return false;
    }
    static const int stencilComp = Shader::PropertyToID("_StencilComp");
    // HasProperty comes first so that an unset property never counts, whatever GetFloat gives for
    // it.
    if (material->HasProperty(stencilComp) && material->GetFloat(stencilComp) == kStencilEqual) {
        return true;
    }
    return material->shaderName() == "UI/ParticleMask";
}

bool MaskClip::ForRenderer(const Transform& node, const Material* material, const ViewContext& view,
                           RasterState& state) {
    if (!TestsMask(material)) {
        return true;
    }
    const Mask* mask = Mask::Find(&node);
    if (mask == nullptr || view.raster == nullptr) {
        return false;  // nothing wrote the stencil the material tests
    }
    Narrow(*mask, view.viewProjection, *view.raster, state);
    // The end edges are exclusive, so equal start and end means no pixel is left and the renderer
    // can be skipped.
    return state.scissorX0 < state.scissorX1 && state.scissorY0 < state.scissorY1;
}

void MaskClip::Narrow(const Mask& mask, const glm::mat4& worldToClip, const Rasterizer& raster,
                      RasterState& state) {
    const RectTransform* rect = mask.rectTransform();
    if (rect == nullptr) {
        return;
    }
    glm::vec3 corners[4];
    rect->GetWorldCorners(corners);
    const glm::ivec4 vp = raster.viewport();
    float x0 = std::numeric_limits<float>::max(), y0 = x0;
    float x1 = std::numeric_limits<float>::lowest(), y1 = x1;
    for (const glm::vec3& corner : corners) {
        const glm::vec4 clip = worldToClip * glm::vec4(corner, 1.0f);
        // Written as a negated test so that a NaN w is caught too. Dividing by a w near or below
        // zero would give a meaningless position.
        if (!(clip.w > 1e-6f)) {
            return;  // a corner behind the view: no sound rectangle, leave it unclipped
        }
        // Maps -1..1 onto the viewport: with offset 100 and width 800, a centred corner lands at
        // 0.5 * 800 + 100 = 500.
        const float x =
            (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(vp.z) + static_cast<float>(vp.x);
        const float y =
            (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(vp.w) + static_cast<float>(vp.y);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    // A pixel is inside when its centre is; held within int for rectangles far off screen.
    const auto edge = [](float v) {
        // Pixel 10 has its centre at 10.5, so an edge at 10.5 gives 10 and one at 10.6 gives 11.
        return static_cast<int>(std::clamp(std::ceil(v - 0.5f), -1e9f, 1e9f));
    };
    state.scissorX0 = std::max(state.scissorX0, edge(x0));
    state.scissorY0 = std::max(state.scissorY0, edge(y0));
    state.scissorX1 = std::min(state.scissorX1, edge(x1));
    state.scissorY1 = std::min(state.scissorY1, edge(y1));
}

}  // namespace engine
