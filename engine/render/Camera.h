#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Rect.h"
#include "engine/render/CommandBuffer.h"
#include "engine/scene/Component.h"

namespace engine {

class RenderTexture;
class Shader;

/// What a camera's picture starts from.
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
/// Bits of what a camera makes besides its picture.
enum DepthTextureMode : int {
    kDepthTextureNone = 0,
    kDepthTextureDepth = 1,
    kDepthTextureDepthNormals = 2
};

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
/// the camera's forward axis (negative behind the camera). A camera with a target texture
/// draws into it, and its screen is that texture.
class Camera : public Component {
    ENGINE_COMPONENT(Camera)

public:
    /// The first enabled camera of an active object tagged "MainCamera", or nullptr.
    static Camera* main();
    /// Every enabled camera of an active object, in the order they were enabled.
    static std::vector<Camera*> allCameras();
    static int allCamerasCount() { return static_cast<int>(allCameras().size()); }

    CameraClearFlags clearFlags() const { return m_clearFlags; }
    void SetClearFlags(CameraClearFlags flags) { m_clearFlags = flags; }
    /// The solid clear colour, 0 to 1 per channel.
    const glm::vec4& backgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(const glm::vec4& color) { m_backgroundColor = color; }
    /// nullptr: the screen.
    const std::shared_ptr<RenderTexture>& targetTexture() const { return m_targetTexture; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> texture) {
        m_targetTexture = std::move(texture);
    }
    /// DepthTextureMode bits.
    int depthTextureMode() const { return m_depthTextureMode; }
    void SetDepthTextureMode(int mode) { m_depthTextureMode = mode; }
    bool allowHDR() const { return m_allowHDR; }
    void SetAllowHDR(bool allow) { m_allowHDR = allow; }
    /// Overrides the viewport's own aspect until ResetAspect.
    void SetAspect(float aspect) { m_aspectOverride = aspect; }
    void ResetAspect() { m_aspectOverride.reset(); }

    /// Recorded work the camera runs at that point of its drawing, in the order added.
    void AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer);
    void RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer);
    void RemoveCommandBuffers(CameraEvent event);
    void RemoveAllCommandBuffers() { m_commandBuffers.clear(); }
    std::vector<std::shared_ptr<CommandBuffer>> GetCommandBuffers(CameraEvent event) const;
    int commandBufferCount() const;

    /// Draws every renderer with this shader instead of their own materials' (null: their
    /// own). The tag is kept for whoever reads it: the renderer has one pass per kind.
    void SetReplacementShader(std::shared_ptr<Shader> shader, std::string tag);
    void ResetReplacementShader() { SetReplacementShader(nullptr, {}); }
    const std::shared_ptr<Shader>& replacementShader() const { return m_replacementShader; }
    const std::string& replacementTag() const { return m_replacementTag; }

    /// Draws now, into the target texture or else the client's screen picture
    /// (SceneRenderer::ScreenTexture), whether or not the camera is enabled.
    void Render();
    /// Render with a replacement shader for this once.
    void RenderWithShader(std::shared_ptr<Shader> shader, const std::string& tag);

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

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
    /// Viewport width over height (or the aspect set); 1 for an empty viewport.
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

protected:
    void OnEnable() override;
    void OnDisable() override;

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
    CameraClearFlags m_clearFlags = CameraClearFlags::Skybox;
    glm::vec4 m_backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
    std::shared_ptr<RenderTexture> m_targetTexture;
    int m_depthTextureMode = kDepthTextureNone;
    bool m_allowHDR = true;
    std::optional<float> m_aspectOverride;
    std::map<CameraEvent, std::vector<std::shared_ptr<CommandBuffer>>> m_commandBuffers;
    std::shared_ptr<Shader> m_replacementShader;
    std::string m_replacementTag;
};

}  // namespace engine
