#pragma once

#include <glm/glm.hpp>

namespace engine {
class Camera;
}

/// Conversions between world positions, screen pixels and the top UI canvas's units.
class ScreenTool {
public:
    ScreenTool() = delete;

    /// UI units per screen pixel; each window sets it when created.
    static inline float scaleFactor = 1.0f;

    /// Screen width in UI units.
    static float scaleWidth();
    /// Screen height in UI units.
    static float scaleHeight();

    /// The camera's screen point of worldPos, in UI units from the bottom-left corner.
    /// (0, 0) for a null camera; with cullBack a point behind the camera gives
    /// (kBehindCamera, kBehindCamera).
    static glm::vec2 WorldToScreenPos(const glm::vec3& worldPos, const engine::Camera* camera,
                                      bool cullBack);

    /// Far enough off screen that whatever is placed there is never seen.
    static constexpr float kBehindCamera = 99999.0f;
};
