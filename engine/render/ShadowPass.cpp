/*
 * Turns the published shadow globals into a light factor for a world point. FromGlobals checks
 * them and derives the filter size and bias, Coordinates gives a point's map position, depth and
 * shadow strength, and ShadowVisibility compares that depth with the packed texels. Map, point and
 * bias must share one depth scale, 0 to 1 between the planes.
 */
#include "engine/render/ShadowPass.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

// The world distance a receiver must lie behind the nearest caster: well above the 16-bit
// steps of any sensible range, well below a character's thickness; plus what a sloped
// surface changes in depth across the texels the filter reads, so a coarse map does not
// shadow a surface with itself.
constexpr float kBiasWorld = 0.01f;
// Depth change allowed per unit across the map: 1.5 covers a slope of about 56 degrees.
constexpr float kBiasSlope = 1.5f;

struct ShadowIds {
    int map = Shader::PropertyToID("WP_ShadowMap");
    int view = Shader::PropertyToID("WP_MatrixV");
    int toMap = Shader::PropertyToID("WP_MatrixVPC");
    int params = Shader::PropertyToID("WP_ControlParams");
};

const ShadowIds& ShadowPropertyIds() {
    static const ShadowIds ids;
    return ids;
}

}  // namespace

int ShadowReceiver::MapId() {
    return ShadowPropertyIds().map;
}
int ShadowReceiver::MatrixViewId() {
    return ShadowPropertyIds().view;
}
int ShadowReceiver::MatrixMapId() {
    return ShadowPropertyIds().toMap;
}
int ShadowReceiver::ControlParamsId() {
    return ShadowPropertyIds().params;
}

ShadowReceiver ShadowReceiver::FromGlobals() {
    ShadowReceiver r;
    const ShadowIds& ids = ShadowPropertyIds();
    const auto texture = Shader::GetGlobalTexture(ids.map);
    const glm::vec4 params = Shader::GetGlobalVector(ids.params);
    // The negated comparisons also reject NaN; the early return leaves map at nullptr.
    if (texture == nullptr || texture->texels().empty() || !(params.x > 0.001f) ||
        !(params.w > 0.0f) || !std::isfinite(params.w) || !std::isfinite(params.z)) {
        return r;
    }
    // A borrowed pointer: the receiver must not be used after the texture's last owner lets go.
    r.map = texture.get();
    r.view = Shader::GetGlobalMatrix(ids.view);
    r.toMap = Shader::GetGlobalMatrix(ids.toMap);
    r.intensity = std::min(params.x, 1.0f);
    r.filterSide = std::clamp(static_cast<int>(std::lround(params.y)), 0, 3) + 1;
    r.nearPlane = params.z;
    r.invRange = params.w;
    // glm indexes by column first, so this is the matrix's first row: map widths per world unit.
    const float perWorld = glm::length(glm::vec3(r.toMap[0][0], r.toMap[1][0], r.toMap[2][0]));
    const float texel =
        perWorld > 0.0f ? 1.0f / (perWorld * static_cast<float>(texture->width())) : 0.0f;
    const float filter = static_cast<float>(r.filterSide + 1) * 0.5f;
    // With texels 0.01 wide and 3 samples a side, filter is 2 and the bias 0.01 + 1.5 × 0.01 × 2 =
    // 0.04 in the world; over a range of 20 that is 0.002.
    r.bias = (kBiasWorld + kBiasSlope * texel * filter) * params.w;
    return r;
}

glm::vec4 ShadowReceiver::Coordinates(const glm::vec3& world, float directShare) const {
    const glm::vec4 p(world, 1.0f);
    const glm::vec4 uv = toMap * p;
    // View z must grow away from the light, and no divide by w follows, so toMap has to be affine.
    const float z = (view * p).z;
    return {uv.x, uv.y, (z - nearPlane) * invRange,
            intensity * std::clamp(directShare, 0.0f, 1.0f)};
}

void PackShadowDepth(float depth, uint8_t rgba[4]) {
    // Depth 0.5 rounds to 32768, stored as red 128 and green 0.
    const auto d = static_cast<uint32_t>(std::lround(std::clamp(depth, 0.0f, 1.0f) * 65535.0f));
    rgba[0] = static_cast<uint8_t>(d >> 8);
    rgba[1] = static_cast<uint8_t>(d & 0xFF);
    rgba[2] = 0;
    rgba[3] = 255;
}

float UnpackShadowDepth(const uint8_t rgba[4]) {
    return static_cast<float>((static_cast<uint32_t>(rgba[0]) << 8) | rgba[1]) / 65535.0f;
}

float ShadowVisibility(const Texture& map, const glm::vec3& coord, int filterSide, float bias) {
    const int w = map.width(), h = map.height();
    const auto& texels = map.texels();
    if (w <= 0 || h <= 0 || texels.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4 ||
        !(coord.x >= 0.0f && coord.x <= 1.0f && coord.y >= 0.0f && coord.y <= 1.0f) ||
        !(coord.z < 1.0f)) {
        return 1.0f;
    }
    const int side = std::clamp(filterSide, 1, 4);
    // Centres the grid: for side 2 the offsets are -0.5 and +0.5, so fx = 10.3 reads texels 9 and
    // 10.
    const float half = static_cast<float>(side - 1) * 0.5f;
    const float fx = coord.x * static_cast<float>(w), fy = coord.y * static_cast<float>(h);
    int lit = 0;
    for (int j = 0; j < side; ++j) {
        const int y =
            std::clamp(static_cast<int>(std::floor(fy + static_cast<float>(j) - half)), 0, h - 1);
        for (int i = 0; i < side; ++i) {
            const int x = std::clamp(
                static_cast<int>(std::floor(fx + static_cast<float>(i) - half)), 0, w - 1);
            const uint8_t* t =
                texels.data() +
                (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            // Each texel is unpacked and compared by itself, then the results are averaged;
            // blending the packed bytes first would give false depths. Three lit texels of four
            // give 0.75.
            lit += coord.z - bias <= UnpackShadowDepth(t) ? 1 : 0;
        }
    }
    return static_cast<float>(lit) / static_cast<float>(side * side);
}

}  // namespace engine
