#pragma once

#include <glm/glm.hpp>

namespace engine {

class Camera;
class RectTransform;

/// Screen points (pixels from the bottom-left corner) against UI rectangles. camera is the
/// canvas's drawing camera, or nullptr for an overlay canvas (whose world is in pixels).
class RectTransformUtility {
public:
    RectTransformUtility() = delete;

    /// Where the screen point's line of sight meets the rectangle's plane; false (with
    /// world zero) when it misses the plane (edge-on, or behind the camera).
    static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, glm::vec2 screen,
                                                   const Camera* camera, glm::vec3& world);
    /// The same point in the rectangle's local space (pivot at the origin); false with
    /// local zero on a miss.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, glm::vec2 screen,
                                                   const Camera* camera, glm::vec2& local);
    /// Inside: left and bottom edges included, right and top excluded.
    static bool RectangleContainsScreenPoint(const RectTransform* rect, glm::vec2 screen,
                                             const Camera* camera);
    static glm::vec2 WorldToScreenPoint(const Camera* camera, const glm::vec3& world);
};

}  // namespace engine
