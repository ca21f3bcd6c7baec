#pragma once

#include <glm/glm.hpp>

#include "engine/core/Rect.h"
#include "engine/scene/Component.h"

namespace engine {

/// A half-line in world space; direction has unit length.
struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};

    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

/// A view into the world. It looks along its transform's forward axis (+z), with +x to the
/// right and +y up on screen; its transform's scale is ignored. Screen points are pixels
/// with the origin at the screen's bottom-left corner; viewport points run 0 to 1 across
/// the camera's own viewport rectangle. In both, z is the distance in world units along
/// the camera's forward axis (negative behind the camera).
class Camera : public Component {
    ENGINE_COMPONENT(Camera)

public:
    bool orthographic() const { return m_orthographic; }
    void SetOrthographic(bool orthographic) { m_orthographic = orthographic; }
    /// Half the view's height in world units, for orthographic cameras.
    float orthographicSize() const { return m_orthographicSize; }
    void SetOrthographicSize(float size) { m_orthographicSize = size; }
    /// Vertical, in degrees, for perspective cameras.
    float fieldOfView() const { return m_fieldOfView; }
    void SetFieldOfView(float degrees) { m_fieldOfView = degrees; }
    /// World units along the forward axis.
    float nearClipPlane() const { return m_nearClipPlane; }
    void SetNearClipPlane(float distance) { m_nearClipPlane = distance; }
    float farClipPlane() const { return m_farClipPlane; }
    void SetFarClipPlane(float distance) { m_farClipPlane = distance; }
    /// The viewport as fractions of the screen: x, y of its bottom-left corner, width, height.
    const Rect& rect() const { return m_rect; }
    void SetRect(const Rect& viewport) { m_rect = viewport; }
    /// Bit i set: layer i is drawn. -1 (every bit) by default.
    int cullingMask() const { return m_cullingMask; }
    void SetCullingMask(int mask) { m_cullingMask = mask; }
    /// Cameras draw in rising depth order.
    float depth() const { return m_depth; }
    void SetDepth(float depth) { m_depth = depth; }

    /// The viewport in screen pixels.
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    /// Viewport width over height; 1 for an empty viewport.
    float aspect() const;

    /// World to camera space (x right, y up, z forward), rotation and position only.
    glm::mat4 worldToCameraMatrix() const;
    /// Camera space to clip space: x and y in -1..1 across the viewport, z -1 at the near
    /// plane and 1 at the far plane; w is the camera-space z for perspective cameras.
    glm::mat4 projectionMatrix() const;

    glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
    glm::vec3 ViewportToWorldPoint(const glm::vec3& viewport) const;
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
    glm::vec3 ScreenToViewportPoint(const glm::vec3& screen) const;
    glm::vec3 ViewportToScreenPoint(const glm::vec3& viewport) const;
    /// From the near plane through the screen point (x, y; z is ignored): away from the
    /// camera's position for perspective cameras, along the forward axis for orthographic.
    Ray ScreenPointToRay(const glm::vec3& screen) const;

private:
    /// Half the view's width and height at distance 1 (perspective) or in world units.
    glm::vec2 HalfExtent() const;

    bool m_orthographic = false;
    float m_orthographicSize = 5.0f;
    float m_fieldOfView = 60.0f;
    float m_nearClipPlane = 0.3f;
    float m_farClipPlane = 1000.0f;
    Rect m_rect{0.0f, 0.0f, 1.0f, 1.0f};
    int m_cullingMask = -1;
    float m_depth = 0.0f;
};

}  // namespace engine
