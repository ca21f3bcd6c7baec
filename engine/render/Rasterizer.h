#pragma once

#include <cstdint>
#include <span>

#include <glm/glm.hpp>

#include "engine/render/Texture.h"

namespace engine {

/// A picture being drawn: 8-bit RGBA rows from the bottom up, and optionally a depth
/// buffer of the same size (0 near, 1 far). Views memory someone else owns.
struct RenderTarget {
    int width = 0;
    int height = 0;
    uint8_t* color = nullptr;
    float* depth = nullptr;
};

/// One corner of a triangle: clip-space position (x, y, z in -w..w, z -w at the near
/// plane) and what is interpolated across the face.
struct RasterVertex {
    glm::vec4 clip{0.0f};
    glm::vec2 uv{0.0f};
    glm::vec4 color{1.0f};
    /// Shadow-map coordinates, depth and darkening (ShadowReceiver::Coordinates); read only
    /// when the state has a shadow map.
    glm::vec4 shadow{0.0f};
};

enum class BlendMode { Opaque, Alpha, Additive };
enum class CullMode { Off, Back, Front };
/// The fragment rule: texture × colour, or the fragment's depth packed for a shadow map
/// (ShadingKind::ShadowDepth, PackShadowDepth). The painting brush stamps without triangles
/// (StampBrushDot).
enum class FragmentRule { Textured, ShadowDepth };

/// How triangles are drawn.
struct RasterState {
    BlendMode blend = BlendMode::Opaque;
    CullMode cull = CullMode::Back;
    bool depthTest = true;
    bool depthWrite = true;
    /// nullptr: white.
    const Texture* texture = nullptr;
    /// uv × scale + offset before sampling.
    glm::vec4 uvScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    FragmentRule rule = FragmentRule::Textured;
    /// Textured: darkens what the map shadows (ShadowVisibility); nullptr for none.
    const Texture* shadowMap = nullptr;
    int shadowFilterSide = 1;
    float shadowBias = 0.0f;
    /// Pixels outside [x0, x1) × [y0, y1) are never touched.
    int scissorX0 = 0, scissorY0 = 0, scissorX1 = 1 << 30, scissorY1 = 1 << 30;
};

/// Draws triangles into a render target: clipped to the near and far planes and a guard
/// band, the viewport transform, back-face culling (a face is front when its corners run
/// clockwise on screen), a top-left fill rule on an exact fixed-point grid (a shared edge
/// is drawn once), perspective-correct interpolation, a depth test (less or equal), and
/// blending. Single-threaded; one per draw loop.
class Rasterizer {
public:
    /// The viewport in pixels of the target: x, y of its bottom-left corner, width, height.
    void SetViewport(int x, int y, int width, int height);
    /// x, y, width, height.
    glm::ivec4 viewport() const { return {m_vx, m_vy, m_vw, m_vh}; }
    void DrawTriangles(const RenderTarget& target, std::span<const RasterVertex> vertices,
                       std::span<const int> indices, const RasterState& state);
    /// Fills the viewport's part of the target.
    void Clear(const RenderTarget& target, bool color, const glm::vec4& value, bool depth,
               float depthValue = 1.0f) const;

    /// Triangles drawn (after clipping and culling) since the last reset, for tests.
    int64_t trianglesDrawn() const { return m_trianglesDrawn; }

private:
    struct ScreenVertex;
    void DrawClipped(const RenderTarget& target, const RasterVertex* corners[3],
                     const RasterState& state);
    void DrawScreenTriangle(const RenderTarget& target, const ScreenVertex& a,
                            const ScreenVertex& b, const ScreenVertex& c, const RasterState& state);

    int m_vx = 0, m_vy = 0, m_vw = 1, m_vh = 1;
    int64_t m_trianglesDrawn = 0;
};

/// Samples a texture at uv (0 to 1 from the bottom-left, wrapped or clamped by its mode),
/// bilinearly unless it is point-filtered; white without a texture or texels.
glm::vec4 SampleTexture(const Texture* texture, glm::vec2 uv);

}  // namespace engine
