/*
 * Turns screen points into points on a UI rectangle by casting a line and meeting it with the
 * rectangle's plane. The three tests are stacked: containment asks for the local point, which asks
 * for the world point, and a miss at the bottom is passed up as false. A null camera selects
 * overlay handling, where screen and world x and y are the same.
 */
#include "engine/ui/RectTransformUtility.h"

#include <cmath>

#include "engine/core/Conventions.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect,
                                                              glm::vec2 screen,
                                                              const Camera* camera,
                                                              glm::vec3& world) {
    world = glm::vec3(0.0f);
    if (rect == nullptr) {
        return false;
    }
    const Transform* t = rect->transform();
    const glm::vec3 normal = t->rotation() * kForward;
    const glm::vec3 onPlane = t->position();
    glm::vec3 origin{screen.x, screen.y, 0.0f};
    glm::vec3 direction = kForward;
    if (camera != nullptr) {
        const Ray ray = camera->ScreenPointToRay({screen.x, screen.y, 0.0f});
        origin = ray.origin;
        direction = ray.direction;
    }
    const float denom = glm::dot(normal, direction);
    // The line runs along the plane, so there is no single meeting point and the division below
    // would blow up.
    if (std::abs(denom) < 1e-8f) {
        return false;
    }
    // Distance along the line in lengths of direction: with direction equal to the normal and the
    // plane 5 units ahead, it is 5.
    const float distance = glm::dot(normal, onPlane - origin) / denom;
    // An overlay's line of sight runs both ways; a camera's starts at its near plane.
    if (camera != nullptr && distance < 0.0f) {
        return false;
    }
    world = origin + direction * distance;
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect,
                                                              glm::vec2 screen,
                                                              const Camera* camera,
                                                              glm::vec2& local) {
    local = glm::vec2(0.0f);
    glm::vec3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screen, camera, world)) {
        return false;
    }
    // The point lies on the rectangle's own plane, so its local z carries nothing and is dropped.
    local = glm::vec2(rect->transform()->InverseTransformPoint(world));
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, glm::vec2 screen,
                                                        const Camera* camera) {
    glm::vec2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screen, camera, local)) {
        return false;
    }
    const Rect r = rect->rect();
    // Half-open edges give a point on the border of two touching rectangles to just one of them:
    // from -50 to 50, -50 is inside and 50 is not.
    return local.x >= r.xMin() && local.x < r.xMax() && local.y >= r.yMin() && local.y < r.yMax();
}

glm::vec2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, const glm::vec3& world) {
    if (camera == nullptr) {
        return glm::vec2(world);
    }
    return glm::vec2(camera->WorldToScreenPoint(world));
}

}  // namespace engine
