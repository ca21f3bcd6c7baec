/*
 * Draws triangles in software into colour and depth buffers. DrawTriangles checks the indices,
 * DrawClipped cuts each triangle in clip space, divides by w and splits what remains into a fan,
 * and DrawScreenTriangle fills the pixels with depth test, texture, shadow and blending. The
 * viewport set by SetViewport is shared by Clear and the draws, so it has to be set before them.
 * SampleTexture gives other code the same texture lookup that the pixels use.
 */
#include "engine/render/Rasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/render/ShadowPass.h"

namespace engine {
namespace {

// Screen positions are kept as integers of 1/256 pixel: edge tests on that grid are exact,
// so two triangles that share an edge never both draw a pixel of it, nor both miss one.
constexpr int kSubBits = 8;
// Grid steps per pixel: screen position 3.5 is stored as 896.
constexpr int64_t kSub = 1 << kSubBits;
// Triangles are clipped to this many viewport half-sizes around the viewport, which keeps
// the grid's products well inside 64 bits.
constexpr float kGuard = 8.0f;

// A short-lived view of a texture. It holds a bare pointer to the texels, so the texture must
// outlive it and keep its texels in place.
struct Sampler {
    const uint8_t* texels = nullptr;
    int width = 0;
    int height = 0;
    bool clamp = false;
    bool point = false;

    explicit Sampler(const Texture* texture) {
        // Without texels the pointer stays null and Sample answers white, which leaves the vertex
        // colour to show alone.
        if (texture != nullptr && !texture->texels().empty()) {
            texels = texture->texels().data();
            width = texture->width();
            height = texture->height();
            clamp = texture->wrapMode() == TextureWrapMode::Clamp;
            point = texture->filterMode() == FilterMode::Point;
        }
    }

    int Wrap(int i, int n) const {
        if (clamp) {
            return std::clamp(i, 0, n - 1);
        }
        // The remainder keeps the sign in C++: for n = 4, index -1 gives -1 and is moved to 3.
        i %= n;
        return i < 0 ? i + n : i;
    }

    glm::vec4 Texel(int x, int y) const {
        const uint8_t* p =
            texels + (static_cast<size_t>(Wrap(y, height)) * static_cast<size_t>(width) +
                      static_cast<size_t>(Wrap(x, width))) *
                         4;
        return glm::vec4(p[0], p[1], p[2], p[3]) * (1.0f / 255.0f);
    }

    glm::vec4 Sample(glm::vec2 uv) const {
        if (texels == nullptr) {
            return glm::vec4(1.0f);
        }
        // Taking off a half puts texel centres on whole numbers: width 4 and u = 0.5 give 1.5, an
        // even mix of texels 1 and 2.
        const float fx = uv.x * static_cast<float>(width) - 0.5f;
        const float fy = uv.y * static_cast<float>(height) - 0.5f;
        // Infinity and NaN cannot be turned into a texel index, so such a coordinate gives
        // transparent black.
        if (!std::isfinite(fx) || !std::isfinite(fy)) {
            return glm::vec4(0.0f);
        }
        // Far outside the texture, repeat first so the integer parts stay small.
        const float x0f = std::floor(std::clamp(fx, -1.0e6f, 1.0e6f));
        const float y0f = std::floor(std::clamp(fy, -1.0e6f, 1.0e6f));
        const int x0 = static_cast<int>(x0f);
        const int y0 = static_cast<int>(y0f);
        if (point) {
            return Texel(static_cast<int>(std::floor(fx + 0.5f)),
                         static_cast<int>(std::floor(fy + 0.5f)));
        }
        const float tx = std::clamp(fx, -1.0e6f, 1.0e6f) - x0f;
        const float ty = std::clamp(fy, -1.0e6f, 1.0e6f) - y0f;
        // The neighbours at +1 may lie past the edge; Texel wraps or clamps them, so repeating
        // textures blend across the seam.
        const glm::vec4 bottom = glm::mix(Texel(x0, y0), Texel(x0 + 1, y0), tx);
        const glm::vec4 top = glm::mix(Texel(x0, y0 + 1), Texel(x0 + 1, y0 + 1), tx);
        return glm::mix(bottom, top, ty);
    }
};

uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Rounds up for a positive b. Plain division cuts toward zero, which is already upward for
// negatives: 5 / 2 gives 3 and -5 / 2 gives -2.
int64_t CeilDiv(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Distance of a clip-space point inside plane i (inside when >= 0).
float PlaneDistance(const glm::vec4& p, int plane) {
    switch (plane) {
        case 0:
            return p.z + p.w;  // near
        case 1:
            return p.w - p.z;  // far
        case 2:
            // The side planes stand at eight times w, so a triangle slightly off screen is not cut
            // here; the pixel bounds in DrawScreenTriangle trim it.
            return kGuard * p.w - p.x;
        case 3:
            return kGuard * p.w + p.x;
        case 4:
            return kGuard * p.w - p.y;
        default:
            return kGuard * p.w + p.y;
    }
}

// Used before the division by w, where every attribute still varies linearly along an edge.
RasterVertex Lerp(const RasterVertex& a, const RasterVertex& b, float t) {
    return {glm::mix(a.clip, b.clip, t), glm::mix(a.uv, b.uv, t), glm::mix(a.color, b.color, t),
            glm::mix(a.shadow, b.shadow, t)};
}

}  // namespace

glm::vec4 SampleTexture(const Texture* texture, glm::vec2 uv) {
    return Sampler(texture).Sample(uv);
}

// A corner after the division by w. Attributes are stored divided by w because only then do they
// vary linearly across the screen; each pixel multiplies its w back in.
struct Rasterizer::ScreenVertex {
    int64_t x, y;  // on the 1/256 pixel grid
    float z;       // depth 0..1
    float invW;
    glm::vec2 uvW;     // uv / w
    glm::vec4 colorW;  // colour / w
    glm::vec4 shadowW;
};

// The size is held to at least one pixel each way.
void Rasterizer::SetViewport(int x, int y, int width, int height) {
    m_vx = x;
    m_vy = y;
    m_vw = std::max(1, width);
    m_vh = std::max(1, height);
}

void Rasterizer::Clear(const RenderTarget& target, bool color, const glm::vec4& value, bool depth,
                       float depthValue) const {
    // Clamping both ends to the target makes the range empty when the viewport lies wholly
    // outside. The scissor plays no part in clearing.
    const int x0 = std::clamp(m_vx, 0, target.width);
    const int x1 = std::clamp(m_vx + m_vw, 0, target.width);
    const int y0 = std::clamp(m_vy, 0, target.height);
    const int y1 = std::clamp(m_vy + m_vh, 0, target.height);
    const uint8_t rgba[4] = {ToByte(value.r), ToByte(value.g), ToByte(value.b), ToByte(value.a)};
    for (int y = y0; y < y1; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(target.width);
        if (color && target.color != nullptr) {
            for (int x = x0; x < x1; ++x) {
                std::copy(rgba, rgba + 4, target.color + (row + static_cast<size_t>(x)) * 4);
            }
        }
        if (depth && target.depth != nullptr) {
            std::fill(target.depth + row + x0, target.depth + row + x1, depthValue);
        }
    }
}

void Rasterizer::DrawTriangles(const RenderTarget& target, std::span<const RasterVertex> vertices,
                               std::span<const int> indices, const RasterState& state) {
    const size_t n = vertices.size();
    // Leftover indices are ignored: seven of them make two triangles.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const int ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
        if (ia < 0 || ib < 0 || ic < 0 || static_cast<size_t>(ia) >= n ||
            static_cast<size_t>(ib) >= n || static_cast<size_t>(ic) >= n) {
            // A bad index drops its own triangle only; the rest are still drawn.
            continue;
        }
        const RasterVertex* corners[3] = {&vertices[static_cast<size_t>(ia)],
                                          &vertices[static_cast<size_t>(ib)],
                                          &vertices[static_cast<size_t>(ic)]};
        DrawClipped(target, corners, state);
    }
}

void Rasterizer::DrawClipped(const RenderTarget& target, const RasterVertex* corners[3],
                             const RasterState& state) {
    int outside = 0;
    for (int plane = 0; plane < 6; ++plane) {
        int out = 0;
        for (int k = 0; k < 3; ++k) {
            out += PlaneDistance(corners[k]->clip, plane) < 0.0f ? 1 : 0;
        }
        // All corners beyond the same plane means nothing can be visible. Corners beyond different
        // planes may still span the view, so those go on to clipping.
        if (out == 3) {
            return;
        }
        // One bit per crossed plane: planes 0 and 3 give 9.
        outside |= out > 0 ? 1 << plane : 0;
    }
    // Clipping a triangle by six planes leaves at most nine corners.
    std::array<RasterVertex, 12> polygon;
    // Each plane reads polygon and writes scratch, then the two swap roles.
    std::array<RasterVertex, 12> scratch;
    int count = 3;
    for (int k = 0; k < 3; ++k) {
        polygon[static_cast<size_t>(k)] = *corners[k];
    }
    for (int plane = 0; plane < 6 && count >= 3; ++plane) {
        // Planes that no corner crosses are skipped, so a triangle wholly inside keeps its exact
        // corners.
        if ((outside & (1 << plane)) == 0) {
            continue;
        }
        int kept = 0;
        for (int k = 0; k < count; ++k) {
            const RasterVertex& a = polygon[static_cast<size_t>(k)];
            const RasterVertex& b = polygon[static_cast<size_t>((k + 1) % count)];
            const float da = PlaneDistance(a.clip, plane);
            const float db = PlaneDistance(b.clip, plane);
            // Walks the outline edge by edge: an inside corner is kept, and an edge that changes
            // sides adds its crossing point.
            if (da >= 0.0f) {
                scratch[static_cast<size_t>(kept++)] = a;
            }
            if ((da >= 0.0f) != (db >= 0.0f)) {
                // Distances 3 and -1 give t = 0.75. The sides differ here, so the divisor cannot
                // be zero.
                scratch[static_cast<size_t>(kept++)] = Lerp(a, b, da / (da - db));
            }
        }
        count = kept;
        std::swap(polygon, scratch);
    }
    if (count < 3) {
        return;
    }
    std::array<ScreenVertex, 12> screen;
    for (int k = 0; k < count; ++k) {
        const RasterVertex& v = polygon[static_cast<size_t>(k)];
        const float w = v.clip.w;
        // Near and far clipping still allow a w of 0. The comparison is negated so that NaN fails
        // it too.
        if (!(std::abs(w) > 1e-20f) || !std::isfinite(w)) {
            return;
        }
        const float invW = 1.0f / w;
        // Maps -1 to 1 onto the viewport: with offset 10 and width 200, the middle lands on 110.
        const float sx =
            (v.clip.x * invW * 0.5f + 0.5f) * static_cast<float>(m_vw) + static_cast<float>(m_vx);
        const float sy =
            (v.clip.y * invW * 0.5f + 0.5f) * static_cast<float>(m_vh) + static_cast<float>(m_vy);
        if (!std::isfinite(sx) || !std::isfinite(sy)) {
            return;
        }
        // Doubles keep the product precise before it is rounded to the grid. Depth goes from -1 to
        // 1 into 0 to 1.
        screen[static_cast<size_t>(k)] = {std::llround(static_cast<double>(sx) * kSub),
                                          std::llround(static_cast<double>(sy) * kSub),
                                          std::clamp(v.clip.z * invW * 0.5f + 0.5f, 0.0f, 1.0f),
                                          invW,
                                          v.uv * invW,
                                          v.color * invW,
                                          v.shadow * invW};
    }
    // The clipped outline is convex, so a fan from corner 0 covers it: five corners give 0-1-2,
    // 0-2-3 and 0-3-4.
    for (int k = 1; k + 1 < count; ++k) {
        DrawScreenTriangle(target, screen[0], screen[static_cast<size_t>(k)],
                           screen[static_cast<size_t>(k + 1)], state);
    }
}

void Rasterizer::DrawScreenTriangle(const RenderTarget& target, const ScreenVertex& a,
                                    const ScreenVertex& b0, const ScreenVertex& c0,
                                    const RasterState& state) {
    // Twice the signed area in grid units, exact in integers. Zero means the corners fell on one
    // line.
    int64_t area = (b0.x - a.x) * (c0.y - a.y) - (c0.x - a.x) * (b0.y - a.y);
    if (area == 0) {
        return;
    }
    // Clockwise on screen (negative area with y up) is the front.
    const bool front = area < 0;
    if ((state.cull == CullMode::Back && !front) || (state.cull == CullMode::Front && front)) {
        return;
    }
    // Swapping two corners turns a front face counter-clockwise, so one inside test serves both
    // windings. Whole vertices swap, so attributes follow.
    const ScreenVertex& b = front ? c0 : b0;
    const ScreenVertex& c = front ? b0 : c0;
    area = std::abs(area);

    // Target, viewport and scissor are intersected once here, which is why the pixel loop needs no
    // bounds check.
    const int clipX0 = std::max({0, m_vx, state.scissorX0});
    const int clipY0 = std::max({0, m_vy, state.scissorY0});
    const int clipX1 = std::min({target.width, m_vx + m_vw, state.scissorX1});
    const int clipY1 = std::min({target.height, m_vy + m_vh, state.scissorY1});
    const int64_t minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const int64_t minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    // Pixel px covers the centre px * 256 + 128.
    const int x0 = static_cast<int>(std::max<int64_t>(clipX0, CeilDiv(minX - kSub / 2, kSub)));
    const int y0 = static_cast<int>(std::max<int64_t>(clipY0, CeilDiv(minY - kSub / 2, kSub)));
    // The shift rounds down for negatives as well. A triangle from 300 to 1000 on the grid covers
    // columns 1 to 3, whose centres are 384, 640 and 896.
    const int x1 = static_cast<int>(std::min<int64_t>(clipX1 - 1, (maxX - kSub / 2) >> kSubBits));
    const int y1 = static_cast<int>(std::min<int64_t>(clipY1 - 1, (maxY - kSub / 2) >> kSubBits));
    if (x0 > x1 || y0 > y1) {
        return;
    }
    // Counts the pieces that reach the pixel loop: a clipped triangle may add several, and one
    // hidden by depth still counts.
    ++m_trianglesDrawn;

    struct Edge {
        int64_t dx, dy, bias;
    };
    // Counter-clockwise now: inside, every edge function is positive. Pixels exactly on an
    // edge belong to the triangle when it is a top or a left edge.
    const auto makeEdge = [](const ScreenVertex& from, const ScreenVertex& to) {
        const int64_t dx = to.x - from.x, dy = to.y - from.y;
        // With y up and counter-clockwise order, a left edge runs downward and a flat top edge
        // runs to the left.
        const bool topLeft = dy < 0 || (dy == 0 && dx < 0);
        // The edge values are whole numbers, so a bias of -1 turns "at least 0" into "above 0" for
        // the other edges.
        return Edge{dx, dy, topLeft ? 0 : -1};
    };
    const Edge e0 = makeEdge(b, c), e1 = makeEdge(c, a), e2 = makeEdge(a, b);
    const int64_t startX = static_cast<int64_t>(x0) * kSub + kSub / 2;
    const int64_t startY = static_cast<int64_t>(y0) * kSub + kSub / 2;
    // Edge values at the centre of the first pixel. Each belongs to the corner opposite its edge,
    // so row0 weighs a, row1 b and row2 c, and together they sum to area.
    int64_t row0 = e0.dx * (startY - b.y) - e0.dy * (startX - b.x);
    int64_t row1 = e1.dx * (startY - c.y) - e1.dy * (startX - c.x);
    int64_t row2 = e2.dx * (startY - a.y) - e2.dy * (startX - a.x);
    // One pixel is 256 grid steps, so moving right or up changes each value by a constant. Integer
    // additions build up no error along the way.
    const int64_t stepX0 = -e0.dy * kSub, stepX1 = -e1.dy * kSub, stepX2 = -e2.dy * kSub;
    const int64_t stepY0 = e0.dx * kSub, stepY1 = e1.dx * kSub, stepY2 = e2.dx * kSub;
    const float invArea = 1.0f / static_cast<float>(area);

    const Sampler sampler(state.texture);
    const bool packDepth = state.rule == FragmentRule::ShadowDepth;
    for (int y = y0; y <= y1; ++y) {
        int64_t w0 = row0, w1 = row1, w2 = row2;
        const size_t rowBase = static_cast<size_t>(y) * static_cast<size_t>(target.width);
        for (int x = x0; x <= x1; ++x) {
            // The bias enters only this test; the weights below use the plain values.
            if (w0 + e0.bias >= 0 && w1 + e1.bias >= 0 && w2 + e2.bias >= 0) {
                const float la = static_cast<float>(w0) * invArea;
                const float lb = static_cast<float>(w1) * invArea;
                const float lc = 1.0f - la - lb;
                const size_t index = rowBase + static_cast<size_t>(x);
                // Depth after the division by w is linear on screen, so it needs no correction.
                const float z = la * a.z + lb * b.z + lc * c.z;
                // Equal depth passes, so of two draws at the same depth the later one wins.
                if (!state.depthTest || target.depth == nullptr || z <= target.depth[index]) {
                    // Midway between corners with w 1 and 3 this gives w = 1.5, and a u running
                    // from 0 to 1 comes out as 0.25 instead of 0.5.
                    const float w = 1.0f / (la * a.invW + lb * b.invW + lc * c.invW);
                    const glm::vec2 uv = (la * a.uvW + lb * b.uvW + lc * c.uvW) * w;
                    const glm::vec4 color = (la * a.colorW + lb * b.colorW + lc * c.colorW) * w;
                    glm::vec4 src;
                    if (packDepth) {
                        uint8_t packed[4];
                        PackShadowDepth(z, packed);
                        // Dividing by 255 lets ToByte restore the same four bytes when the blend
                        // mode is Opaque.
                        src = glm::vec4(packed[0], packed[1], packed[2], packed[3]) / 255.0f;
                    } else {
                        const glm::vec2 st =
                            uv * glm::vec2(state.uvScaleOffset) +
                            glm::vec2(state.uvScaleOffset.z, state.uvScaleOffset.w);
                        src = sampler.Sample(st) * color;
                        if (state.shadowMap != nullptr) {
                            const glm::vec4 s =
                                (la * a.shadowW + lb * b.shadowW + lc * c.shadowW) * w;
                            const float lit =
                                ShadowVisibility(*state.shadowMap, glm::vec3(s),
                                                 state.shadowFilterSide, state.shadowBias);
                            // The fourth shadow component is the shadow's strength: at 0.6, a
                            // fully shadowed pixel keeps 0.4 of its colour. Alpha is left as it
                            // is.
                            const float keep = 1.0f - s.w * (1.0f - lit);
                            src = glm::vec4(glm::vec3(src) * keep, src.a);
                        }
                    }
                    uint8_t* dst = target.color + index * 4;
                    switch (state.blend) {
                        case BlendMode::Opaque:
                            dst[0] = ToByte(src.r);
                            dst[1] = ToByte(src.g);
                            dst[2] = ToByte(src.b);
                            dst[3] = ToByte(src.a);
                            break;
                        case BlendMode::Alpha: {
                            const float k = std::clamp(src.a, 0.0f, 1.0f);
                            // Folds in the division by 255, so the stored bytes join the sum on
                            // the 0 to 1 scale.
                            const float keep = (1.0f - k) * (1.0f / 255.0f);
                            dst[0] = ToByte(src.r * k + static_cast<float>(dst[0]) * keep);
                            dst[1] = ToByte(src.g * k + static_cast<float>(dst[1]) * keep);
                            dst[2] = ToByte(src.b * k + static_cast<float>(dst[2]) * keep);
                            // Coverage builds up: half over half gives about 0.75.
                            dst[3] = ToByte(k + static_cast<float>(dst[3]) * keep);
                            break;
                        }
                        // Light only adds up, and ToByte caps the sum: 200 plus 100 ends at 255.
                        // The target's alpha stays.
                        case BlendMode::Additive: {
                            const float k = std::clamp(src.a, 0.0f, 1.0f);
                            dst[0] = ToByte(src.r * k + static_cast<float>(dst[0]) / 255.0f);
                            dst[1] = ToByte(src.g * k + static_cast<float>(dst[1]) / 255.0f);
                            dst[2] = ToByte(src.b * k + static_cast<float>(dst[2]) / 255.0f);
                            break;
                        }
                    }
                    // Depth is written whatever the pixel's alpha, so see-through draws need
                    // depthWrite off, as ParticleDrawer sets it.
                    if (state.depthWrite && target.depth != nullptr) {
                        target.depth[index] = z;
                    }
                }
            }
            // Stepping happens outside the coverage test, since skipped pixels must advance the
            // values too.
            w0 += stepX0;
            w1 += stepX1;
            w2 += stepX2;
        }
        row0 += stepY0;
        row1 += stepY1;
        row2 += stepY2;
    }
}

}  // namespace engine
