/*
 * Handles what a camera does around drawing its scene: listener hooks, post-processing, and a CPU
 * blit that tints hidden surfaces. Hooks and the post-processing stack are found among the
 * components of the camera's object, so nothing registers here. The blit compares two depth
 * buffers, taken from the material or else from the global shader textures, and writes 8-bit
 * texels straight into the destination. Without both depths it only resamples the source.
 */
#include "engine/render/ImageEffects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/PostProcessing.h"
#include "engine/render/PostProcessingPasses.h"
#include "engine/render/Rasterizer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"

namespace engine {
namespace {

// Depths this close are one surface: the same triangles drawn by two cameras in one place.
constexpr float kSameDepth = 1e-5f;

struct OcclusionIds {
    int depthMap = Shader::PropertyToID("_DepthMap");
    int sceneDepth = Shader::PropertyToID("_CameraDepthTexture");
};

// Filled on the first call and kept, so later blits skip the name lookups.
const OcclusionIds& Ids() {
    static const OcclusionIds ids;
    return ids;
}

// The depth buffer of a render texture, sampled at the texel under uv; 1 (far) outside it.
float DepthAt(const RenderTexture& texture, float u, float v) {
    const auto& depth = texture.depthBuffer();
    const int w = texture.width(), h = texture.height();
    if (depth.empty() || w <= 0 || h <= 0) {
        return 1.0f;
    }
    // u = 1 at width 4 gives 4, one past the end, so it is clamped to 3; uv beyond an edge reads
    // the border texel.
    const int x = std::clamp(static_cast<int>(u * static_cast<float>(w)), 0, w - 1);
    const int y = std::clamp(static_cast<int>(v * static_cast<float>(h)), 0, h - 1);
    return depth[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
}

// The global texture is tried only when the material has none. A material texture that carries no
// depth gives nullptr, with no fallback.
std::shared_ptr<RenderTexture> DepthTexture(const Material& material, int id) {
    std::shared_ptr<Texture> texture = material.GetTexture(id);
    if (texture == nullptr) {
        texture = Shader::GetGlobalTexture(id);
    }
    auto rt = std::dynamic_pointer_cast<RenderTexture>(texture);
    return rt != nullptr && !rt->depthBuffer().empty() ? rt : nullptr;
}

}  // namespace

void ImageEffects::PreRender(Camera& camera) {
    // Handles are gathered first because a listener may change the component list, which would
    // break a walk over it.
    std::vector<Handle<Component>> components;
    for (const auto& c : camera.gameObject()->components()) {
        if (dynamic_cast<PreRenderListener*>(c.get()) != nullptr) {
            components.emplace_back(c.get());
        }
    }
    for (const auto& handle : components) {
        Component* c = handle.Get();
        // Tested just before the call, so a listener that an earlier one disabled is skipped.
        if (c != nullptr && c->isActiveAndEnabled() && !c->isDestroying()) {
            dynamic_cast<PreRenderListener*>(c)->OnPreRender();
        }
    }
}

void ImageEffects::Run(Camera& camera, RenderTexture& target) {
    auto* stack = camera.gameObject()->GetComponent<PostProcessingBehaviour>();
    if (stack != nullptr && stack->isActiveAndEnabled() && stack->profile() != nullptr) {
        PostProcessingPasses::Apply(*stack->profile(), target, camera.pixelRect());
    }
}

void ImageEffects::BlitOcclusion(const Texture* source, RenderTexture& dest,
                                 const Material& material) {
    const auto hidden = DepthTexture(material, Ids().depthMap);
    const auto scene = DepthTexture(material, Ids().sceneDepth);
    const glm::vec4 tint = material.color();
    auto& texels = dest.EditableTexels();
    const int w = dest.width(), h = dest.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            glm::vec4 c = SampleTexture(source, {u, v});
            if (hidden != nullptr && scene != nullptr) {
                const float behind = DepthAt(*hidden, u, v);
                // Depth 1 means nothing was drawn there. With scene depth 0.4, a hidden depth of
                // 0.6 is tinted, while 0.400005 counts as the same surface.
                if (behind < 1.0f && behind > DepthAt(*scene, u, v) + kSameDepth) {
                    // The tint's alpha is the blend weight; the source's own alpha is kept.
                    c = glm::vec4(glm::mix(glm::vec3(c), glm::vec3(tint), tint.a), c.a);
                }
            }
            uint8_t* out =
                texels.data() +
                (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            for (int k = 0; k < 4; ++k) {
                const float value = std::isfinite(c[k]) ? std::clamp(c[k], 0.0f, 1.0f) : 0.0f;
                out[k] = static_cast<uint8_t>(value * 255.0f + 0.5f);
            }
        }
    }
}

}  // namespace engine
