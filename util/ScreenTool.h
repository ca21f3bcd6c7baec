#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Handle.h"
#include "engine/core/Rect.h"
#include "engine/render/Camera.h"

namespace engine {
class RectTransform;
class Transform;
}  // namespace engine

/// A box by its centre and size.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};
};

/// Conversions between world positions, screen pixels and the top UI canvas's units. The
/// scale and the UI camera are the client's (its runtime's state). Main thread.
class ScreenTool {
public:
    ScreenTool() = delete;

    /// UI units per screen pixel, 1 in a new client; each window sets it when created
    /// (ScreenTool::scaleFactor() = 0.5f).
    static float& scaleFactor();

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

    /// The camera that draws the top UI canvas (the window manager sets it).
    static void SetUiCamera(engine::Camera* camera);
    static engine::Camera* uiCamera();
    /// scaleWidth/Height times the UI camera's viewport width/height.
    static float clipScaleWidth();
    static float clipScaleHeight();
    /// The part of the UI space the UI camera's viewport shows.
    static engine::Rect GetClipRect();

    static glm::vec3 ScreenToWorldPos(const glm::vec3& screenPos, const engine::Camera* camera);
    static glm::vec2 ToTopUguiCenterPosByPoint(const glm::vec2& screenPos);
    static glm::vec2 ToTopUguiCenterPos(const engine::RectTransform* rt);
    static glm::vec2 ToTopUguiLeftBottomPos(const engine::RectTransform* rt, bool relative);
    static engine::Rect ToTopUguiCenterRect(const engine::RectTransform* rt);
    static engine::Rect ToTopUguiLeftBottomRect(const engine::RectTransform* rt, bool relative);
    static glm::vec4 ToTopUguiCenterVec4(const engine::RectTransform* rt);
    static glm::vec4 ToTopUguiLeftBottomVec4(const engine::RectTransform* rt, bool relative);
    static glm::vec2 ToSmallMapUguiPos(const glm::vec3& worldPos, const glm::vec2& worldCenter,
                                       const glm::vec2& worldSize,
                                       const engine::RectTransform* mapRt);
    static glm::quat ToSmallMapUguiDir(const glm::quat& worldDir);
    /// The box, in parent's local space, holding every active UI rectangle below parent.
    static Bounds CalculateRelativeRectTransformBounds(const engine::Transform* parent);

private:
    /// Corners 0 (bottom-left) and 2 (top-right) of rt in screen pixels of the UI camera;
    /// false without a rectangle.
    static bool ScreenCorners(const engine::RectTransform* rt, glm::vec2& min, glm::vec2& max);
};
