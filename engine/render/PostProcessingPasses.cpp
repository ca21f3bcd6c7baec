/*
 * Applies antialiasing, bloom and colour grading to a rectangle of a render texture on the CPU.
 * Apply reads the rectangle into an Image of floats, runs the enabled effects on it in place, and
 * writes it back as bytes. Between effects the values are not limited to 1, so grading can still
 * use the brightness that bloom added; Write does the final clamp. Settings that are not finite
 * are replaced by defaults before use.
 */
#include "engine/render/PostProcessingPasses.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/RenderTexture.h"

namespace engine {
namespace {

// The picture's pixels within the area as linear floats, 0 to 1.
struct Image {
    // The area's corner in the target, in pixels. Coordinates given to at and clamped are relative
    // to it, and rgb holds the rows one after another.
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<glm::vec3> rgb;

    glm::vec3& at(int x, int y) {
        return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    // Outside the image the nearest border pixel repeats, which lets filters read past the edge.
    // The image must have at least one pixel; Apply returns early otherwise.
    const glm::vec3& clamped(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

size_t TexelIndex(const RenderTexture& t, int x, int y) {
    return (static_cast<size_t>(y) * static_cast<size_t>(t.width()) + static_cast<size_t>(x)) * 4;
}

// A setting from a configuration may be anything a float holds.
float FiniteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

// A pixel bound of the area, within 0 to limit.
int Bound(float v, int limit) {
    // Clamping comes before rounding so that a huge value still fits an int.
    return static_cast<int>(
        std::lround(std::clamp(FiniteOr(v, 0.0f), 0.0f, static_cast<float>(limit))));
}

Image Read(RenderTexture& target, const Rect& area) {
    Image image;
    image.x0 = Bound(area.x, target.width());
    image.y0 = Bound(area.y, target.height());
    // Both edges are rounded, not the width: x 10.4 with width 5.4 covers pixels 10 to 15, and an
    // area starting at 15.8 begins at 16, without gap or overlap. The max turns a negative size
    // into an empty image.
    const int x1 = std::max(Bound(area.x + area.width, target.width()), image.x0);
    const int y1 = std::max(Bound(area.y + area.height, target.height()), image.y0);
    image.width = x1 - image.x0;
    image.height = y1 - image.y0;
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    const auto& texels = target.texels();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const size_t i = TexelIndex(target, image.x0 + x, image.y0 + y);
            image.at(x, y) = glm::vec3(texels[i], texels[i + 1], texels[i + 2]) / 255.0f;
        }
    }
    return image;
}

void Write(const Image& image, RenderTexture& target) {
    auto& texels = target.EditableTexels();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const glm::vec3& c = image.clamped(x, y);
            const size_t i = TexelIndex(target, image.x0 + x, image.y0 + y);
            for (int k = 0; k < 3; ++k) {
                // A clamp alone would let NaN through, and converting NaN to a byte is undefined.
                const float v = std::clamp(FiniteOr(c[k], 0.0f), 0.0f, 1.0f);
                // The fourth byte is never touched, so the target keeps its alpha. Adding a half
                // rounds: 0.5 becomes 128.
                texels[i + static_cast<size_t>(k)] = static_cast<uint8_t>(v * 255.0f + 0.5f);
            }
        }
    }
}

// The weights sum to 1, so a grey's brightness is its own value.
float Luma(const glm::vec3& c) {
    return glm::dot(c, glm::vec3(0.299f, 0.587f, 0.114f));
}

// Where the brightness of a pixel and its four neighbours spans more than the threshold,
// the pixel becomes half itself and an eighth of each neighbour.
void Antialias(Image& image, const AntialiasingSettings& s) {
    // Neighbours must be read as they were before smoothing, or each result would leak into the
    // next pixel.
    const Image source = image;
    const float threshold = FiniteOr(s.edgeThreshold, 0.125f);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const glm::vec3 n[4] = {source.clamped(x - 1, y), source.clamped(x + 1, y),
                                    source.clamped(x, y - 1), source.clamped(x, y + 1)};
            const glm::vec3& c = source.clamped(x, y);
            float lo = Luma(c), hi = lo;
            for (const glm::vec3& v : n) {
                lo = std::min(lo, Luma(v));
                hi = std::max(hi, Luma(v));
            }
            // A white pixel among four black ones spans 1 and becomes 0.5; a black pixel with one
            // white neighbour becomes 0.125.
            if (hi - lo > threshold) {
                image.at(x, y) = 0.5f * c + 0.125f * (n[0] + n[1] + n[2] + n[3]);
            }
        }
    }
}

// A box blur of that half-width along rows (dx) or columns, with running sums.
void BoxBlur(std::vector<glm::vec3>& pixels, int width, int height, int radius, bool rows) {
    const int length = rows ? width : height;
    const int lines = rows ? height : width;
    std::vector<glm::vec3> line(static_cast<size_t>(length));
    auto index = [&](int along, int across) {
        return rows ? static_cast<size_t>(across) * static_cast<size_t>(width) +
                          static_cast<size_t>(along)
                    : static_cast<size_t>(along) * static_cast<size_t>(width) +
                          static_cast<size_t>(across);
    };
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i) {
            // The line is copied first because the loop below overwrites pixels that the window
            // still has to read.
            line[static_cast<size_t>(i)] = pixels[index(i, l)];
        }
        auto sample = [&](int i) {
            return line[static_cast<size_t>(std::clamp(i, 0, length - 1))];
        };
        glm::vec3 sum(0.0f);
        for (int i = -radius; i <= radius; ++i) {
            sum += sample(i);
        }
        for (int i = 0; i < length; ++i) {
            pixels[index(i, l)] = sum * scale;
            // Slides the window by one: with radius 2 at i = 0 it covers -2 to 2, so sample 3
            // enters and sample -2 leaves.
            sum += sample(i + radius + 1) - sample(i - radius);
        }
    }
}

// The bright part of each pixel (above the threshold, eased in over the knee), blurred
// twice by a box of half the radius each way, added back times the intensity.
void Bloom(Image& image, const BloomSettings& s) {
    const float threshold = std::max(FiniteOr(s.threshold, 0.8f), 0.0f);
    // The small addition keeps the division by the knee below from being by zero when the
    // threshold or softness is 0.
    const float knee = threshold * std::clamp(FiniteOr(s.softKnee, 0.5f), 0.0f, 1.0f) + 1e-5f;
    std::vector<glm::vec3> bright(image.rgb.size());
    for (size_t i = 0; i < bright.size(); ++i) {
        const glm::vec3& c = image.rgb[i];
        const float b = std::max({c.r, c.g, c.b});
        float soft = std::clamp(b - threshold + knee, 0.0f, 2.0f * knee);
        // With threshold 0.8 and softness 0.5 the knee is 0.4: the glow starts at brightness 0.4,
        // is 0.1 at 0.8, and meets the straight line b - threshold at 1.2.
        soft = soft * soft / (4.0f * knee);
        // Scaling the whole colour by one factor keeps its hue.
        bright[i] = c * (std::max(soft, b - threshold) / std::max(b, 1e-5f));
    }
    const float pixels = std::clamp(FiniteOr(s.radius, 4.0f), 0.0f, 100.0f) *
                         static_cast<float>(image.height) / 100.0f;
    // Radius 4 on a picture 1080 pixels high gives 43.2, so a half-width of 22. Small pictures
    // still blur by at least one pixel.
    const int half = std::max(1, static_cast<int>(std::lround(pixels * 0.5f)));
    // Rows then columns make a square box; the second round softens its hard outline.
    for (int pass = 0; pass < 2; ++pass) {
        BoxBlur(bright, image.width, image.height, half, true);
        BoxBlur(bright, image.width, image.height, half, false);
    }
    const float intensity = std::max(FiniteOr(s.intensity, 0.5f), 0.0f);
    for (size_t i = 0; i < bright.size(); ++i) {
        image.rgb[i] += bright[i] * intensity;
    }
}

// A filmic curve with a toe and a shoulder.
float Filmic(float x) {
    constexpr float A = 0.2f, B = 0.29f, C = 0.24f, D = 0.272f, E = 0.02f, F = 0.3f;
    // At x = 0 the quotient is D * E / (D * F), which the last term cancels, so black stays 0.
    return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
}

// Shifts out the black level, runs the curve and rescales so that the white level maps to white.
// With the defaults an input of 1.02 gives u = 0.53, which is the scale itself, and so comes out
// as 1.
glm::vec3 Neutral(glm::vec3 c, const ColorGradingSettings::Tonemapping& t) {
    const float whiteIn = std::max(FiniteOr(t.neutralWhiteIn, 10.0f), 1e-4f);
    const float scale = FiniteOr(t.neutralWhiteLevel, 5.3f) / whiteIn;
    const float clip = FiniteOr(t.neutralWhiteClip, 10.0f);
    const float white = std::max(Filmic(std::max(scale, 0.0f)), 1e-4f);
    const float outScale = FiniteOr(t.neutralWhiteOut, 10.0f) / whiteIn;
    for (int k = 0; k < 3; ++k) {
        const float u = std::clamp(
            std::max(c[k] - FiniteOr(t.neutralBlackIn, 0.02f), 0.0f) * std::max(scale, 0.0f), 0.0f,
            std::max(clip, 0.0f));
        c[k] = FiniteOr(t.neutralBlackOut, 0.0f) + Filmic(u) / white * outScale;
    }
    return c;
}

glm::vec3 Grade(glm::vec3 c, const ColorGradingSettings& g) {
    const ColorGradingSettings::Basic& b = g.basic;
    // Each stop doubles the light. The limit of 16 stops keeps the factor between 1/65536 and
    // 65536.
    c *= std::exp2(std::clamp(FiniteOr(b.postExposure, 0.0f), -16.0f, 16.0f));
    const float warm = std::clamp(FiniteOr(b.temperature, 0.0f), -100.0f, 100.0f) / 100.0f;
    const float tint = std::clamp(FiniteOr(b.tint, 0.0f), -100.0f, 100.0f) / 100.0f;
    // Temperature 100 multiplies red by 1.2 and blue by 0.8; tint 100 multiplies green by 0.8.
    c *= glm::vec3(1.0f + 0.2f * warm, 1.0f - 0.2f * tint, 1.0f - 0.2f * warm);
    // Contrast pivots on 0.5: a factor of 2 moves 0.6 to 0.7.
    c = (c - 0.5f) * std::max(FiniteOr(b.contrast, 1.0f), 0.0f) + 0.5f;
    // The hue turns about the grey axis.
    const float angle = glm::radians(FiniteOr(b.hueShift, 0.0f));
    const glm::vec3 k = glm::vec3(1.0f) / std::sqrt(3.0f);
    // Rotates the colour as a vector: greys lie on the axis and do not move, while 120 degrees
    // takes red to green.
    c = c * std::cos(angle) + glm::cross(k, c) * std::sin(angle) +
        k * glm::dot(k, c) * (1.0f - std::cos(angle));
    const float luma = Luma(c);
    c = glm::vec3(luma) + (c - luma) * std::max(FiniteOr(b.saturation, 1.0f), 0.0f);
    // Contrast, hue and saturation can push a channel below zero, so it is floored before the tone
    // curve.
    c = glm::max(c, glm::vec3(0.0f));
    if (g.tonemapping.tonemapper == Tonemapper::Neutral) {
        c = Neutral(c, g.tonemapping);
    }
    return c;
}

}  // namespace

void PostProcessingPasses::Apply(const PostProcessingProfile& profile, RenderTexture& target,
                                 const Rect& area) {
    const bool any =
        profile.antialiasing.enabled() || profile.bloom.enabled() || profile.colorGrading.enabled();
    // Leaves before any pixel is read or written when there is nothing to do.
    if (!any || target.texels().empty()) {
        return;
    }
    Image image = Read(target, area);
    if (image.rgb.empty()) {
        return;
    }
    // The order matters: bloom spreads the smoothed edges, and the tone curve at the end
    // compresses the sums bloom leaves above 1.
    if (profile.antialiasing.enabled()) {
        Antialias(image, profile.antialiasing.settings());
    }
    if (profile.bloom.enabled()) {
        Bloom(image, profile.bloom.settings());
    }
    if (profile.colorGrading.enabled()) {
        for (glm::vec3& c : image.rgb) {
            c = Grade(c, profile.colorGrading.settings());
        }
    }
    Write(image, target);
}

}  // namespace engine
