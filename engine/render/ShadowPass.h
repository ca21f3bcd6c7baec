#pragma once

#include <cstdint>

#include <glm/glm.hpp>

namespace engine {

class Texture;

/// The shadow map as the renderer's lit shading reads it. A shadow pass publishes four
/// global shader values: "WP_ShadowMap" (the map: depth from the shadow camera's near plane,
/// 0 to 1, packed into red and green), "WP_MatrixV" (world to shadow camera),
/// "WP_MatrixVPC" (world to map coordinates) and "WP_ControlParams" (intensity,
/// anti-aliasing as a number, near plane, 1 / (far − near)). docs/renderer.md.
struct ShadowReceiver {
    /// The map, or nullptr when nothing is in shadow (no map, intensity 0.001 or less, or a
    /// depth range that is not a positive finite number).
    const Texture* map = nullptr;
    glm::mat4 view{1.0f};
    glm::mat4 toMap{1.0f};
    float intensity = 0.0f;
    float nearPlane = 0.0f;
    float invRange = 1.0f;
    /// How far behind the nearest caster a point must lie to be in shadow, in map depth
    /// (a fixed distance in the world), so a caster does not shadow its own surface.
    float bias = 0.0f;
    /// Samples a side of the filter: 1, 2, 3 or 4 for None, X2, X4, X8.
    int filterSide = 1;

    static int MapId();
    static int MatrixViewId();
    static int MatrixMapId();
    static int ControlParamsId();

    /// What the client's globals say now.
    static ShadowReceiver FromGlobals();

    /// For a world point: its map coordinates (x, y), its depth 0 to 1 (z), and the share
    /// of its colour lost in full shadow (w = intensity × directShare).
    glm::vec4 Coordinates(const glm::vec3& world, float directShare) const;
};

/// Depth 0 to 1 as 16 bits: the high byte in red, the low one in green.
void PackShadowDepth(float depth, uint8_t rgba[4]);
float UnpackShadowDepth(const uint8_t rgba[4]);

/// How much of the light reaches a point of map coordinates coord.xy and depth coord.z: 1 lit,
/// 0 in full shadow; a side × side grid of texels around it (percentage-closer filtering
/// for soft edges). Outside the map, or past its far plane, everything is lit.
float ShadowVisibility(const Texture& map, const glm::vec3& coord, int filterSide, float bias);

}  // namespace engine
