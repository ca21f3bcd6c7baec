#include "engine/render/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app/Application.h"
#include "engine/core/Conventions.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Camera, Component)

namespace {

// Degenerate settings (an empty viewport, a zero field of view, a point in the camera's
// plane) give huge but finite coordinates rather than infinities or NaN.
constexpr float kTiny = 1e-6f;

float SafeDivisor(float d) {
    if (std::abs(d) >= kTiny) {
        return d;
    }
    return d < 0.0f ? -kTiny : kTiny;
}

}  // namespace

Rect Camera::pixelRect() const {
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    return {m_rect.x * w, m_rect.y * h, m_rect.width * w, m_rect.height * h};
}

int Camera::pixelWidth() const {
    return static_cast<int>(std::lround(pixelRect().width));
}

int Camera::pixelHeight() const {
    return static_cast<int>(std::lround(pixelRect().height));
}

float Camera::aspect() const {
    const Rect r = pixelRect();
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

glm::vec2 Camera::HalfExtent() const {
    const float halfHeight =
        m_orthographic ? m_orthographicSize : std::tan(glm::radians(m_fieldOfView) * 0.5f);
    return {halfHeight * aspect(), halfHeight};
}

glm::mat4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    return glm::mat4_cast(glm::conjugate(t->rotation())) *
           glm::translate(glm::mat4(1.0f), -t->position());
}

glm::mat4 Camera::projectionMatrix() const {
    const glm::vec2 half = HalfExtent();
    const float n = m_nearClipPlane;
    const float f = m_farClipPlane;
    const float depthRange = SafeDivisor(f - n);
    glm::mat4 p(0.0f);
    p[0][0] = 1.0f / SafeDivisor(half.x);
    p[1][1] = 1.0f / SafeDivisor(half.y);
    if (m_orthographic) {
        p[2][2] = 2.0f / depthRange;
        p[3][2] = -(f + n) / depthRange;
        p[3][3] = 1.0f;
    } else {
        p[2][2] = (f + n) / depthRange;
        p[3][2] = -2.0f * f * n / depthRange;
        p[2][3] = 1.0f;  // w = camera-space z: the view looks along +z
    }
    return p;
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
    const glm::vec3 c = glm::vec3(worldToCameraMatrix() * glm::vec4(world, 1.0f));
    const glm::vec2 half = HalfExtent();
    const float w = m_orthographic ? 1.0f : SafeDivisor(c.z);
    const float ndcX = c.x / (SafeDivisor(half.x) * w);
    const float ndcY = c.y / (SafeDivisor(half.y) * w);
    return {ndcX * 0.5f + 0.5f, ndcY * 0.5f + 0.5f, c.z};
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& viewport) const {
    const glm::vec2 half = HalfExtent();
    const float scale = m_orthographic ? 1.0f : viewport.z;
    const glm::vec3 c{(viewport.x * 2.0f - 1.0f) * half.x * scale,
                      (viewport.y * 2.0f - 1.0f) * half.y * scale, viewport.z};
    const Transform* t = transform();
    return t->position() + t->rotation() * c;
}

glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& screen) const {
    const Rect r = pixelRect();
    return {(screen.x - r.x) / SafeDivisor(r.width), (screen.y - r.y) / SafeDivisor(r.height),
            screen.z};
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& viewport) const {
    const Rect r = pixelRect();
    return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ScreenPointToRay(const glm::vec3& screen) const {
    const glm::vec3 viewport = ScreenToViewportPoint(glm::vec3(screen.x, screen.y, 0.0f));
    const Transform* t = transform();
    const glm::quat rotation = t->rotation();
    if (m_orthographic) {
        return {ViewportToWorldPoint(glm::vec3(viewport.x, viewport.y, m_nearClipPlane)),
                rotation * kForward};
    }
    // Built in camera space so a zero near plane still gives a direction.
    const glm::vec2 half = HalfExtent();
    const glm::vec3 towards{(viewport.x * 2.0f - 1.0f) * half.x,
                            (viewport.y * 2.0f - 1.0f) * half.y, 1.0f};
    return {t->position() + rotation * (towards * m_nearClipPlane),
            glm::normalize(rotation * towards)};
}

}  // namespace engine
