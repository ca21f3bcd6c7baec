/*
 * Works out what one draw needs from up to three property sources. Resolve settles the shading
 * kind first, takes that kind's fixed state from StateFor, then fills in colour, texture and UV
 * transform through Lookup. StateFor also serves callers that need only a kind's fixed state, such
 * as canvas drawing.
 */
#include "engine/render/DrawSettings.h"

#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

struct DrawIds {
    int color = Shader::PropertyToID("_Color");
    int mainTex = Shader::PropertyToID("_MainTex");
    int mainTexSt = Shader::PropertyToID("_MainTex_ST");
};

const DrawIds& DrawPropertyIds() {
    // Built on first use, so the names are turned into ids only once.
    static const DrawIds ids;
    return ids;
}

// The first source that has the id wins, whatever type its value has; nullptr if none has it.
const ShaderValue* Lookup(int id, const Material* material, const MaterialPropertyBlock* block) {
    if (block != nullptr) {
        if (const ShaderValue* v = block->sheet().Find(id)) {
            return v;
        }
    }
    if (material != nullptr) {
        if (const ShaderValue* v = material->properties().Find(id)) {
            return v;
        }
    }
    return Shader::globals().Find(id);
}

template <class T>
T Get(int id, const Material* material, const MaterialPropertyBlock* block, T fallback) {
    // A value of another type gives the fallback without trying the next source: a float "_Color"
    // in the block hides the material's vec4 and yields white.
    const ShaderValue* v = Lookup(id, material, block);
    return v != nullptr && std::holds_alternative<T>(*v) ? std::get<T>(*v) : fallback;
}

}  // namespace

RasterState DrawSettings::StateFor(ShadingKind kind) {
    RasterState s;
    switch (kind) {
        case ShadingKind::Transparent:
            s.blend = BlendMode::Alpha;
            s.depthWrite = false;
            break;
        case ShadingKind::Additive:
            s.blend = BlendMode::Additive;
            s.depthWrite = false;
            s.cull = CullMode::Off;
            break;
        case ShadingKind::UI:
            s.blend = BlendMode::Alpha;
            s.depthWrite = false;
            s.cull = CullMode::Off;
            break;
        case ShadingKind::ShadowDepth:
            s.rule = FragmentRule::ShadowDepth;
            break;
        case ShadingKind::Brush:
        case ShadingKind::Blit:
            s.depthTest = false;
            s.depthWrite = false;
            s.cull = CullMode::Off;
            break;
        // The remaining kinds keep RasterState's defaults.
        default:
            break;
    }
    return s;
}

DrawSettings DrawSettings::Resolve(const Material* material, const MaterialPropertyBlock* block,
                                   const Shader* replacement) {
    const DrawIds& ids = DrawPropertyIds();
    DrawSettings d;
    // A replacement changes the kind alone; colour and texture still come from the block and
    // material. With no shader at all the kind stays Lit.
    if (replacement != nullptr) {
        d.kind = replacement->kind();
    } else if (material != nullptr && material->shader() != nullptr) {
        d.kind = material->shader()->kind();
    }
    d.state = StateFor(d.kind);
    d.color = Get<glm::vec4>(ids.color, material, block, glm::vec4(1.0f));
    d.texture = Get<std::shared_ptr<Texture>>(ids.mainTex, material, block, nullptr);
    const bool depth = d.kind == ShadingKind::DepthOnly || d.kind == ShadingKind::ShadowDepth;
    // Depth kinds give the rasteriser no texture, although d.texture still holds it.
    d.state.texture = depth ? nullptr : d.texture.get();
    // The fallback, scale 1 and offset 0, leaves the UVs unchanged.
    d.state.uvScaleOffset =
        Get<glm::vec4>(ids.mainTexSt, material, block, glm::vec4(1.0f, 1.0f, 0.0f, 0.0f));
    return d;
}

}  // namespace engine
