#include "engine/render/Graphics.h"

#include <algorithm>

#include "engine/render/BrushStamp.h"
#include "engine/render/DrawSettings.h"
#include "engine/render/ImageEffects.h"
#include "engine/render/Material.h"
#include "engine/render/Rasterizer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

struct BrushIds {
    int point = Shader::PropertyToID("_Point");
    int aspect = Shader::PropertyToID("_CanvasAspect");
    int invSize = Shader::PropertyToID("_BrushInvSize");
    int hardness = Shader::PropertyToID("_BrushHardness");
    int flow = Shader::PropertyToID("_BrushFlow");
    int color = Shader::PropertyToID("_BrushColor");
};

const BrushIds& Brush() {
    static const BrushIds ids;
    return ids;
}

void DrawQuad(RenderTexture& dest, const RasterState& state, const glm::vec4& color) {
    // Two triangles over the whole target, clockwise so either culling mode sees a front.
    const RasterVertex quad[4] = {
        {{-1, -1, 0, 1}, {0, 0}, color},
        {{-1, 1, 0, 1}, {0, 1}, color},
        {{1, 1, 0, 1}, {1, 1}, color},
        {{1, -1, 0, 1}, {1, 0}, color},
    };
    const int indices[6] = {0, 1, 2, 2, 3, 0};
    Rasterizer raster;
    raster.SetViewport(0, 0, dest.width(), dest.height());
    const RenderTarget target{dest.width(), dest.height(), dest.EditableTexels().data(), nullptr};
    raster.DrawTriangles(target, quad, indices, state);
}

// The brush kind: pass 0 clears; pass 1 stamps one dot over the source, in place, so only the
// dot's pixels are visited (a texture drawn into itself needs no copy).
void BrushBlit(const Texture* source, RenderTexture& dest, const Material& material, int pass) {
    const RenderTarget target{dest.width(), dest.height(), dest.EditableTexels().data(), nullptr};
    if (pass <= 0) {
        Rasterizer raster;
        raster.SetViewport(0, 0, dest.width(), dest.height());
        raster.Clear(target, true, glm::vec4(0.0f), false);
    }
    if (pass == 0) {
        return;
    }
    // Pass 1 alone stamps over its source, which dest becomes first; after pass 0 it stamps
    // over the cleared picture.
    if (pass > 0 && source != &dest) {
        Graphics::Blit(source, &dest);
    }
    const BrushIds& ids = Brush();
    const auto& p = material.properties();
    const glm::vec4 point = p.GetVector(ids.point);
    BrushDot dot;
    dot.point = {point.x, point.y};
    dot.aspect = std::max(p.GetFloat(ids.aspect, 1.0f), 1e-6f);
    dot.invSize = p.GetFloat(ids.invSize, 1.0f);
    dot.invHardness = p.GetFloat(ids.hardness, 4.0f);
    dot.flow = p.GetFloat(ids.flow, 1.0f);
    dot.color = p.GetVector(ids.color, glm::vec4(1.0f));
    StampBrushDot(target, dot);
}

}  // namespace

void Graphics::Blit(const Texture* source, RenderTexture* dest, const Material* material,
                    int pass) {
    if (dest == nullptr || dest->texels().empty()) {
        return;
    }
    DrawSettings d = DrawSettings::Resolve(material, nullptr);
    if (material == nullptr) {
        d.kind = ShadingKind::Blit;
    }
    if (d.kind == ShadingKind::Brush) {
        BrushBlit(source, *dest, *material, pass);
        return;
    }
    // Drawing a texture into itself reads a copy, as a GPU's separate source would.
    std::shared_ptr<Texture2D> copy;
    if (source == dest) {
        copy = std::make_shared<Texture2D>("blit source", dest->width(), dest->height(),
                                           dest->texels());
        copy->SetFilterMode(dest->filterMode());
        copy->SetWrapMode(TextureWrapMode::Clamp);
        source = copy.get();
    }
    RasterState state = DrawSettings::StateFor(d.kind);
    state.depthTest = false;
    state.depthWrite = false;
    state.cull = CullMode::Off;
    state.texture = source;
    if (d.kind == ShadingKind::Occlusion && material != nullptr) {
        ImageEffects::BlitOcclusion(source, *dest, *material);
        return;
    }
    if (d.kind == ShadingKind::Blit || d.kind == ShadingKind::Lit || d.kind == ShadingKind::Unlit ||
        d.kind == ShadingKind::DepthOnly) {
        state.blend = BlendMode::Opaque;
    }
    DrawQuad(*dest, state, material != nullptr ? d.color : glm::vec4(1.0f));
}

}  // namespace engine
