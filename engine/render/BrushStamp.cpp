/*
 * Blends a soft round dot into an RGBA byte image on the CPU. StampBrushDot rejects unusable dots,
 * gets the covered pixel box from Span for each axis, then weighs each pixel by its distance from
 * the centre and mixes the four channels with MixByte.
 */
#include "engine/render/BrushStamp.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Blends in the 0 to 1 range; adding 0.5 rounds to the nearest byte, so halfway from 0 to 1 gives
// 128.
uint8_t MixByte(uint8_t under, float over, float t) {
    const float v = static_cast<float>(under) * (1.0f / 255.0f);
    return static_cast<uint8_t>(std::clamp(v + (over - v) * t, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The pixels whose centres lie within half of the dot's extent of the centre, clamped to
// [0, count): pixel i's centre is at (i + 0.5) / count.
bool Span(float centre, float half, int count, int& first, int& last) {
    // Clamping comes before the cast, since converting a float too large for an int is undefined.
    // With centre 0.5, half 0.25 and count 8, the limits are 1.5 and 5.5, giving pixels 2 to 5.
    const float lo = std::clamp((centre - half) * static_cast<float>(count) - 0.5f, -1.0f,
                                static_cast<float>(count));
    const float hi = std::clamp((centre + half) * static_cast<float>(count) - 0.5f, -1.0f,
                                static_cast<float>(count));
    first = std::max(0, static_cast<int>(std::ceil(lo)));
    last = std::min(count - 1, static_cast<int>(std::floor(hi)));
    return first <= last;
}

}  // namespace

void StampBrushDot(const RenderTarget& target, const BrushDot& dot) {
    // The negated comparisons also turn away NaN.
    if (target.color == nullptr || target.width <= 0 || target.height <= 0 ||
        !(dot.invSize > 0.0f) || !std::isfinite(dot.invSize) || !(dot.aspect > 0.0f) ||
        !std::isfinite(dot.point.x) || !std::isfinite(dot.point.y)) {
        return;
    }
    // r < 1 where |du| × invSize × 2 < 1 and |dv| × invSize × 2 ÷ aspect < 1.
    const float halfU = 0.5f / dot.invSize;
    // Aspect keeps the dot round in pixels: on a 200 by 100 target with aspect 2 and invSize 4,
    // both halves are 25 pixels.
    const float halfV = 0.5f * dot.aspect / dot.invSize;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!Span(dot.point.x, halfU, target.width, x0, x1) ||
        !Span(dot.point.y, halfV, target.height, y0, y1)) {
        return;
    }
    const float invW = 1.0f / static_cast<float>(target.width);
    const float invH = 1.0f / static_cast<float>(target.height);
    const float scaleV = dot.invSize / dot.aspect;
    for (int y = y0; y <= y1; ++y) {
        const float dy = ((static_cast<float>(y) + 0.5f) * invH - dot.point.y) * scaleV;
        uint8_t* row =
            target.color + static_cast<size_t>(y) * static_cast<size_t>(target.width) * 4;
        for (int x = x0; x <= x1; ++x) {
            const float dx = ((static_cast<float>(x) + 0.5f) * invW - dot.point.x) * dot.invSize;
            const float r = 2.0f * std::sqrt(dx * dx + dy * dy);
            // The box's corners lie outside the circle.
            if (!(r < 1.0f)) {
                continue;
            }
            // With invHardness 4 the dot is at full flow up to r = 0.75 and fades to nothing at 1;
            // at r = 0.9 it has 0.4 of the flow.
            const float t = std::clamp((1.0f - r) * dot.invHardness, 0.0f, 1.0f) * dot.flow;
            if (t == 0.0f) {
                continue;
            }
            uint8_t* px = row + static_cast<size_t>(x) * 4;
            px[0] = MixByte(px[0], dot.color.r, t);
            px[1] = MixByte(px[1], dot.color.g, t);
            px[2] = MixByte(px[2], dot.color.b, t);
            px[3] = MixByte(px[3], dot.color.a, t);
        }
    }
}

}  // namespace engine
