/*
 * Keeps the list of enabled cameras and converts points between world, camera, viewport and screen
 * space. Cameras join the list in OnEnable and leave it in OnDisable; allCameras filters it and
 * main picks from the result. The conversions rest on HalfExtent and pixelRect: the first gives
 * the size of the view, the second the pixels it covers. Camera space looks along +z, and the z of
 * viewport and screen points is the distance along that axis, not a depth-buffer value. Command
 * buffers and the replacement shader are stored here for use in rendering.
 */
#include "engine/render/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app/Application.h"
#include "engine/core/Conventions.h"
#include "engine/core/Handle.h"
#include "engine/core/StateStore.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Camera, Component)

namespace {

// Degenerate settings (an empty viewport, a zero field of view, a point in the camera's
// plane) give huge but finite coordinates rather than infinities or NaN.
constexpr float kTiny = 1e-6f;

// Keeps the sign of a tiny divisor, so a point just behind the camera's plane stays on its side;
// exact zero counts as positive.
float SafeDivisor(float d) {
    if (std::abs(d) >= kTiny) {
        return d;
    }
    return d < 0.0f ? -kTiny : kTiny;
}

// The client's enabled cameras, in the order they were enabled.
struct CameraState {
    std::vector<Handle<Camera>> enabled;
};

CameraState& Cameras() {
    return StateStore::Current().Get<CameraState>();
}

}  // namespace

void Camera::OnEnable() {
    // A camera that is disabled and enabled again goes to the end of the list, which can change
    // which one main returns.
    Cameras().enabled.emplace_back(this);
}

void Camera::OnDisable() {
    std::erase(Cameras().enabled, Handle<Camera>(this));
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> cameras;
    for (const auto& handle : Cameras().enabled) {
        Camera* camera = handle.Get();
        // A handle may no longer lead to a camera, and a listed camera may be on its way out, so
        // both are checked before it is handed on.
        if (camera != nullptr && camera->isActiveAndEnabled() && !camera->isDestroying()) {
            cameras.push_back(camera);
        }
    }
    return cameras;
}

// With several cameras tagged, the one enabled earliest wins; nullptr when none is.
Camera* Camera::main() {
    for (Camera* camera : allCameras()) {
        if (camera->gameObject()->CompareTag("MainCamera")) {
            return camera;
        }
    }
    return nullptr;
}

void Camera::AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer) {
    // A null buffer is ignored. Nothing checks for duplicates, so a buffer added twice is listed
    // twice.
    if (buffer != nullptr) {
        m_commandBuffers[event].push_back(std::move(buffer));
    }
}

void Camera::RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer) {
    auto it = m_commandBuffers.find(event);
    if (it != m_commandBuffers.end()) {
        // Takes out every entry of this buffer under the event, not just the first. The event may
        // keep an empty list, which adds nothing to commandBufferCount.
        std::erase(it->second, buffer);
    }
}

void Camera::RemoveCommandBuffers(CameraEvent event) {
    m_commandBuffers.erase(event);
}

// Returns a copy of the list, so changing it doesn't alter the camera, though the buffers
// themselves are shared.
std::vector<std::shared_ptr<CommandBuffer>> Camera::GetCommandBuffers(CameraEvent event) const {
    auto it = m_commandBuffers.find(event);
    return it != m_commandBuffers.end() ? it->second
                                        : std::vector<std::shared_ptr<CommandBuffer>>{};
}

int Camera::commandBufferCount() const {
    size_t count = 0;
    for (const auto& [event, buffers] : m_commandBuffers) {
        count += buffers.size();
    }
    return static_cast<int>(count);
}

void Camera::SetReplacementShader(std::shared_ptr<Shader> shader, std::string tag) {
    m_replacementShader = std::move(shader);
    m_replacementTag = std::move(tag);
}

void Camera::Render() {
    // The screen texture is dereferenced here, so it has to exist before a camera is rendered by
    // hand.
    SceneRenderer::RenderCamera(*this, *SceneRenderer::ScreenTexture());
}

void Camera::RenderWithShader(std::shared_ptr<Shader> shader, const std::string& tag) {
    // The previous shader and tag are kept and put back after rendering, so a replacement set with
    // SetReplacementShader outlasts this one-off render.
    auto previous = m_replacementShader;
    auto previousTag = m_replacementTag;
    SetReplacementShader(std::move(shader), tag);
    Render();
    SetReplacementShader(std::move(previous), std::move(previousTag));
}

void Camera::ReadFields(const TemplateReader& reader) {
    m_orthographic = reader.GetBool("orthographic", m_orthographic);
    m_orthographicSize = reader.GetFloat("orthographicSize", m_orthographicSize);
    m_fieldOfView = reader.GetFloat("fieldOfView", m_fieldOfView);
    m_nearClipPlane = reader.GetFloat("nearClipPlane", m_nearClipPlane);
    m_farClipPlane = reader.GetFloat("farClipPlane", m_farClipPlane);
    // The rectangle travels as a vector in the order x, y, width, height, and WriteFields has to
    // use the same order.
    const glm::vec4 r = reader.GetVec4("rect", {m_rect.x, m_rect.y, m_rect.width, m_rect.height});
    m_rect = {r.x, r.y, r.z, r.w};
    m_cullingMask = reader.GetInt("cullingMask", m_cullingMask);
    m_depth = reader.GetFloat("depth", m_depth);
    const int clear = reader.GetInt("clearFlags", static_cast<int>(m_clearFlags));
    // Values outside 1 to 4 are dropped and the current setting stays, so the enum can't take on a
    // stray number from a template.
    m_clearFlags = clear >= 1 && clear <= 4 ? static_cast<CameraClearFlags>(clear) : m_clearFlags;
    m_backgroundColor = reader.GetVec4("backgroundColor", m_backgroundColor);
    m_depthTextureMode = reader.GetInt("depthTextureMode", m_depthTextureMode);
    m_allowHDR = reader.GetBool("allowHDR", m_allowHDR);
}

void Camera::WriteFields(TemplateWriter& writer) const {
    writer.SetBool("orthographic", m_orthographic);
    writer.SetFloat("orthographicSize", m_orthographicSize);
    writer.SetFloat("fieldOfView", m_fieldOfView);
    writer.SetFloat("nearClipPlane", m_nearClipPlane);
    writer.SetFloat("farClipPlane", m_farClipPlane);
    writer.SetVec4("rect", {m_rect.x, m_rect.y, m_rect.width, m_rect.height});
    writer.SetInt("cullingMask", m_cullingMask);
    writer.SetFloat("depth", m_depth);
    writer.SetInt("clearFlags", static_cast<int>(m_clearFlags));
    writer.SetVec4("backgroundColor", m_backgroundColor);
    writer.SetInt("depthTextureMode", m_depthTextureMode);
    writer.SetBool("allowHDR", m_allowHDR);
}

// Scales the fractional rectangle by the size of the target texture, or of the screen without one:
// x 0.5 and width 0.5 on a 1920-wide screen give 960 and 960.
Rect Camera::pixelRect() const {
    const float w =
        static_cast<float>(m_targetTexture ? m_targetTexture->width() : Screen::width());
    const float h =
        static_cast<float>(m_targetTexture ? m_targetTexture->height() : Screen::height());
    return {m_rect.x * w, m_rect.y * h, m_rect.width * w, m_rect.height * h};
}

int Camera::pixelWidth() const {
    return static_cast<int>(std::lround(pixelRect().width));
}

int Camera::pixelHeight() const {
    return static_cast<int>(std::lround(pixelRect().height));
}

float Camera::aspect() const {
    if (m_aspectOverride) {
        // An override wins even over the real shape of the viewport, so the picture may be
        // stretched.
        return *m_aspectOverride;
    }
    const Rect r = pixelRect();
    // An empty viewport counts as square, which avoids a division by zero.
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

// Half the view's width and height: in world units for an orthographic camera, at distance 1 for a
// perspective one. A field of view of 90 with aspect 2 gives (2, 1), as the tangent of 45 degrees
// is 1.
glm::vec2 Camera::HalfExtent() const {
    const float halfHeight =
        m_orthographic ? m_orthographicSize : std::tan(glm::radians(m_fieldOfView) * 0.5f);
    return {halfHeight * aspect(), halfHeight};
}

glm::mat4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    // Undoes the position first and the rotation second. The conjugate is the inverse of a unit
    // quaternion, and the node's scale is left out, so scaling a camera doesn't change its view.
    return glm::mat4_cast(glm::conjugate(t->rotation())) *
           glm::translate(glm::mat4(1.0f), -t->position());
}

// Maps the near plane to depth -1 and the far plane to +1 in both modes. For near 1 and far 3 the
// perspective terms are 2 and -3: z = 1 gives -1 / 1 and z = 3 gives 3 / 3. Indices are column
// first, then row.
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

// The visible area runs from 0 to 1 in x and y. A negative z means the point is behind the camera,
// where a perspective view also mirrors x and y, so callers should check z first.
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
    // The perspective view widens with distance, so the offset grows with z. With a field of view
    // of 90 and aspect 1, viewport (1, 0.5, 10) becomes (10, 0, 10) in camera space. At z = 0
    // every point falls on the camera's position.
    const float scale = m_orthographic ? 1.0f : viewport.z;
    const glm::vec3 c{(viewport.x * 2.0f - 1.0f) * half.x * scale,
                      (viewport.y * 2.0f - 1.0f) * half.y * scale, viewport.z};
    const Transform* t = transform();
    return t->position() + t->rotation() * c;
}

// Measured from the corner of the camera's own rectangle: with x 960 and width 960, screen x 1440
// becomes 0.5. z passes through unchanged.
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

// The z given must be the distance in front of the camera, as WorldToScreenPoint returns it.
glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ScreenPointToRay(const glm::vec3& screen) const {
    // The z of the screen point is ignored, as the ray starts on the near plane.
    const glm::vec3 viewport = ScreenToViewportPoint(glm::vec3(screen.x, screen.y, 0.0f));
    const Transform* t = transform();
    const glm::quat rotation = t->rotation();
    if (m_orthographic) {
        // Orthographic rays are parallel: the pixel moves the origin, and the direction stays the
        // same.
        return {ViewportToWorldPoint(glm::vec3(viewport.x, viewport.y, m_nearClipPlane)),
                rotation * kForward};
    }
    // Built in camera space so a zero near plane still gives a direction.
    const glm::vec2 half = HalfExtent();
    const glm::vec3 towards{(viewport.x * 2.0f - 1.0f) * half.x,
                            (viewport.y * 2.0f - 1.0f) * half.y, 1.0f};
    // The vector has z = 1, so multiplying it by the near distance lands on the near plane itself.
    // It is normalized for the direction only; normalizing it earlier would pull the origins near
    // the edges behind that plane.
    return {t->position() + rotation * (towards * m_nearClipPlane),
            glm::normalize(rotation * towards)};
}

}  // namespace engine
