#include "util/ScreenTool.h"

#include <glm/geometric.hpp>

#include "engine/app/Application.h"
#include "engine/render/Camera.h"
#include "engine/scene/Transform.h"

float ScreenTool::scaleWidth() {
    return static_cast<float>(engine::Screen::width()) * scaleFactor;
}

float ScreenTool::scaleHeight() {
    return static_cast<float>(engine::Screen::height()) * scaleFactor;
}

glm::vec2 ScreenTool::WorldToScreenPos(const glm::vec3& worldPos, const engine::Camera* camera,
                                       bool cullBack) {
    if (camera == nullptr) {
        return {0.0f, 0.0f};
    }
    if (cullBack) {
        const engine::Transform* t = camera->transform();
        const glm::vec3 eye = t->position();
        // In front: nearer to a point just ahead of the eye than to the eye itself.
        const glm::vec3 ahead = eye + t->forward() * 0.01f;
        if (glm::distance(worldPos, ahead) >= glm::distance(worldPos, eye)) {
            return {kBehindCamera, kBehindCamera};
        }
    }
    const glm::vec3 screen = camera->WorldToScreenPoint(worldPos);
    return glm::vec2(screen.x, screen.y) * scaleFactor;
}
