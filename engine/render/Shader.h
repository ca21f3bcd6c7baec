#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "engine/render/PropertySheet.h"

namespace engine {

/// How the software renderer shades what a shader draws: a small fixed set, chosen from
/// the shader's name (docs/renderer.md lists the rules and what each kind reads).
enum class ShadingKind {
    Unlit = 0,        ///< texture × colour × vertex colour, opaque
    Lit = 1,          ///< as unlit, lit by one directional light plus ambient
    Transparent = 2,  ///< as unlit, blended by alpha, no depth writes
    Additive = 3,     ///< as unlit, added to what is there, no depth writes
    UI = 4,           ///< texture × vertex colour, blended by alpha, no depth, both faces
    DepthOnly = 5,    ///< depth, and the depth between near and far as grey
    Brush = 6,        ///< the painting brush: pass 0 clears, pass 1 stamps one soft dot
    Blit = 7,         ///< copies its texture
    ShadowDepth = 8,  ///< a shadow map's depth, packed into red and green (PackShadowDepth)
    Occlusion = 9,    ///< blits its texture, tinted where "_DepthMap" is hidden by the scene
};

/// Render queues: lower draws first; 2500 and above draw after the opaque objects,
/// back to front.
inline constexpr int kRenderQueueGeometry = 2000;
inline constexpr int kRenderQueueTransparent = 3000;

/// A shader as the renderer knows it: a name and its shading kind. Every name is a
/// shader; the same name gives the same object within one client. Also the home of
/// property ids and of the client's global shader values.
class Shader : public Object {
public:
    /// The shader of that name (made on first use in this client); nullptr for an empty name.
    static std::shared_ptr<Shader> Find(std::string_view name);
    /// The kind a name stands for: the first rule that matches (case ignored): "ui/" at
    /// the start → UI; "brush" → Brush; "shadowmap" → ShadowDepth; "occlusion" → Occlusion;
    /// "depth" → DepthOnly; "blit" → Blit; "additive" → Additive; "transparent", "alpha" or
    /// "fade" → Transparent; "unlit" → Unlit; else Lit.
    static ShadingKind KindForName(std::string_view name);

    /// The same number for the same name in the whole process; never 0.
    static int PropertyToID(std::string_view name);
    /// The name of an id PropertyToID gave; empty for any other number.
    static std::string PropertyName(int id);

    ShadingKind kind() const { return m_kind; }
    int renderQueue() const;
    /// Passes a material of this shader can draw with: 2 for the brush, 1 for the others.
    int passCount() const { return m_kind == ShadingKind::Brush ? 2 : 1; }

    // Global values: what every material reads when it has no value of its own. Per client.
    static void SetGlobalFloat(int id, float value);
    static void SetGlobalVector(int id, const glm::vec4& value);
    static void SetGlobalMatrix(int id, const glm::mat4& value);
    /// A null texture is a value: materials then see none rather than their own.
    static void SetGlobalTexture(int id, std::shared_ptr<Texture> texture);
    static float GetGlobalFloat(int id);
    static glm::vec4 GetGlobalVector(int id);
    static glm::mat4 GetGlobalMatrix(int id);
    static std::shared_ptr<Texture> GetGlobalTexture(int id);
    static const PropertySheet& globals();

    explicit Shader(std::string name);

private:
    ShadingKind m_kind;
};

}  // namespace engine
