/*
 * Renders a shadow map from the light on this component's node and publishes it to shaders as
 * global values. While enabled, Refresh runs from LateUpdate without drawing and from a callback
 * before the cameras with drawing. Each run picks the setting for platform and quality, checks
 * that shadows are possible, fits an orthographic camera around the near part of the main camera's
 * view and sets the globals. A failed check leads to TurnOff, which releases the map and resets
 * the globals; a missing shader disables the component instead. The layers covered now are kept in
 * the StateStore for static access.
 */
#include "render/WPShadow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/QualitySettings.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/render/Light.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/ShadowPass.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(WPShadow, engine::Behaviour)

namespace {

// The layers the client's shadow pass covers now.
struct WPShadowState {
    int32_t activeCullingMask = 0;
};
WPShadowState& State() {
    return engine::StateStore::Current().Get<WPShadowState>();
}

// Bits 8, 9, 15 and 17; bit 9 alone is 512, the player layer below.
constexpr int32_t kUnitLayers = 0x28300;  // units, player, fight units and layer 17
constexpr int32_t kPlayerLayer = 512;
constexpr const char* kReplacementTag = "RenderType";

WPShadowSetting Setting(int32_t mask, int32_t resolution, float distance,
                        ShadowAnitAliasing antiAliasing) {
    return {mask, resolution, distance, 0.5f, antiAliasing};
}

}  // namespace

// Steps 3 and 2 give 2048 and 1024; any other value, 0 or 4 included, falls back to 512.
int WPShadowSetting::mapSize() const {
    return resolution == 3 ? 2048 : resolution == 2 ? 1024 : 512;
}

WPShadowSetting WPShadowSetting::DefaultHighest() {
    return Setting(kUnitLayers, 3, 15.0f, ShadowAnitAliasing::X4);
}
WPShadowSetting WPShadowSetting::DefaultHigh() {
    return Setting(kUnitLayers, 3, 13.0f, ShadowAnitAliasing::X2);
}
WPShadowSetting WPShadowSetting::DefaultMid() {
    return Setting(kPlayerLayer, 2, 10.0f, ShadowAnitAliasing::None);
}
// The mask of 0 leaves no layer to cast, so Refresh turns the pass off under this setting.
WPShadowSetting WPShadowSetting::DefaultLow() {
    return Setting(0, 1, 10.0f, ShadowAnitAliasing::None);
}

// Levels 3 and up take the high setting, 2 the mid one, and 1, 0 or a negative level the low one.
const WPShadowSetting& WPShadowPlatform::ForQualityLevel(int level) const {
    return level > 2 ? highSetting : level == 2 ? midSetting : lowSetting;
}

WPShadowPlatform WPShadowPlatform::DefaultPC() {
    return {WPShadowSetting::DefaultHighest(), WPShadowSetting::DefaultHigh(),
            WPShadowSetting::DefaultMid()};
}
// One step below the PC defaults in each slot: the high slot here equals the PC's mid slot.
WPShadowPlatform WPShadowPlatform::DefaultAndroid() {
    return {WPShadowSetting::DefaultHigh(), WPShadowSetting::DefaultMid(),
            WPShadowSetting::DefaultLow()};
}
WPShadowPlatform WPShadowPlatform::DefaultIOS() {
    return DefaultAndroid();
}

int32_t WPShadow::activeCullingMask() {
    return State().activeCullingMask;
}

// Returns a reference into this component's own settings, looked up anew on each call, so a change
// of quality level takes effect at the next Refresh. Platforms other than iOS and Android use
// pcSetting.
const WPShadowSetting& WPShadow::currentSetting() const {
    const int level = engine::QualitySettings::GetQualityLevel();
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::IPhonePlayer:
            return iosSetting.ForQualityLevel(level);
        case engine::RuntimePlatform::Android:
            return androidSetting.ForQualityLevel(level);
        default:
            return pcSetting.ForQualityLevel(level);
    }
}

// Corners in the camera's space with +z ahead, cut off at the shadow distance instead of the
// camera's far plane. The field of view is the full vertical angle in degrees; 0.017453292 is pi /
// 180. At 60 degrees, distance 10 and aspect 16:9, t is about 0.577, so the far half height is
// 5.77 and the half width 10.26.
std::array<glm::vec3, 8> WPShadow::ViewCorners(float nearPlane, float fieldOfView, float aspect,
                                               float distance) {
    const float t = std::tan(fieldOfView * 0.5f * 0.017453292f);
    const float hn = nearPlane * t, wn = hn * aspect;
    const float hf = distance * t, wf = hf * aspect;
    return {{{-wn, hn, nearPlane},
             {wn, hn, nearPlane},
             {-wn, -hn, nearPlane},
             {wn, -hn, nearPlane},
             {-wf, hf, distance},
             {wf, hf, distance},
             {-wf, -hf, distance},
             {wf, -hf, distance}}};
}

// Takes the bounding box of the corners in light space. The camera is square, so the larger half
// extent becomes its size: x from -4 to 6 and y from -3 to 3 give position (1, 0, 0) and size 5.
// Position z stays 0 because the near and far planes carry the depth range; the near plane is
// negative when a corner lies behind the light.
WPShadow::Fit WPShadow::FitCorners(const std::array<glm::vec3, 8>& corners,
                                   const glm::mat4& toLight) {
    glm::vec3 lo(std::numeric_limits<float>::max());
    glm::vec3 hi(std::numeric_limits<float>::lowest());
    for (const glm::vec3& c : corners) {
        const glm::vec3 p(toLight * glm::vec4(c, 1.0f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    Fit fit;
    fit.localPosition = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, 0.0f};
    fit.orthographicSize = std::max((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f);
    fit.nearPlane = lo.z;
    fit.farPlane = hi.z;
    return fit;
}

// Maps x and y from the projection's -1 to 1 onto texture coordinates 0 to 1 (-1 gives 0, 0 gives
// 0.5) and leaves z as it is.
const glm::mat4& WPShadow::correction() {
    // Column by column: the rows are (0.5, 0, 0, 0.5), (0, 0.5, 0, 0.5), (0, 0, 1, 0), (0, 0, 0,
    // 1).
    static const glm::mat4 m(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                             0.5f, 0.5f, 0.0f, 1.0f);
    return m;
}

bool WPShadow::HasShader() {
    if (shadowMapShader != nullptr) {
        return true;
    }
    engine::Log::Warning("WPShadow on {}: no shadowMapShader, the shadow pass is turned off",
                         gameObject()->name());
    SetEnabled(false);
    return false;
}

void WPShadow::Start() {
    if (!HasShader()) {
        return;
    }
    // Every format is drawn as 8-bit RGBA here, 5-6-5 included.
    m_rtFormat = engine::RenderTextureFormat::RGB565;
    // A first value until Refresh runs, not yet narrowed to the layers the main camera draws.
    State().activeCullingMask = currentSetting().cullingMask;
}

void WPShadow::OnEnable() {
    // The callback holds a Handle instead of a plain pointer, so a call after the component is
    // gone finds null and does nothing. It is filed under instanceId(), the key OnDisable and
    // OnDestroy remove it by.
    engine::SceneRenderer::SetBeforeCameras(instanceId(), [self = engine::Handle<WPShadow>(this)] {
        if (WPShadow* shadow = self.Get()) {
            shadow->Refresh(true);
        }
    });
}

void WPShadow::OnDisable() {
    engine::SceneRenderer::RemoveBeforeCameras(instanceId());
    TurnOff("the component is disabled");
}

// Brings the globals and activeCullingMask up to date; the drawing waits for the callback before
// the cameras.
void WPShadow::LateUpdate() {
    Refresh(false);
}

void WPShadow::OnDestroy() {
    engine::SceneRenderer::RemoveBeforeCameras(instanceId());
    // Disabled just before, it has said so already.
    TurnOff(m_offReason.empty() ? "the component is destroyed" : m_offReason);
    if (engine::Camera* camera = m_shadowCamera.Get()) {
        engine::Destroy(camera->gameObject());
    }
    m_shadowCamera.Reset();
}

// Can be called every frame: the map is released once, and a line is logged only when the reason
// differs from the last. The camera's target and the global texture are cleared along with the
// map, so neither keeps pointing at a released texture. The first control parameter, the
// intensity, becomes 0.
void WPShadow::TurnOff(const std::string& why) {
    if (m_shadowMap != nullptr) {
        engine::RenderTexture::ReleaseTemporary(m_shadowMap);
        m_shadowMap = nullptr;
    }
    if (engine::Camera* camera = m_shadowCamera.Get()) {
        camera->SetTargetTexture(nullptr);
    }
    m_shadowMapSize = 0;
    engine::Shader::SetGlobalTexture(engine::ShadowReceiver::MapId(), nullptr);
    engine::Shader::SetGlobalVector(engine::ShadowReceiver::ControlParamsId(), {0, 0, 0, 1});
    State().activeCullingMask = 0;
    if (why != m_offReason) {
        m_offReason = why;
        engine::Log::Info("WPShadow on {}: the shadow pass is off: {}", gameObject()->name(), why);
    }
}

// Created on first need as a child of the light's node with an identity transform, so the
// light-space position from FitCorners can be set directly as its local position. Aspect 1 matches
// the square map.
engine::Camera* WPShadow::EnsureShadowCamera() {
    if (engine::Camera* camera = m_shadowCamera.Get()) {
        return camera;
    }
    engine::GameObject* go = engine::GameObject::Create("Shadow Map Camera");
    go->transform()->SetParent(transform(), false);
    go->transform()->SetLocalPosition(glm::vec3(0.0f));
    go->transform()->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    go->transform()->SetLocalScale(glm::vec3(1.0f));
    auto* camera = go->AddComponent<engine::Camera>();
    camera->SetEnabled(false);  // drawn only when asked
    camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
    camera->SetBackgroundColor({1.0f, 1.0f, 1.0f, 1.0f});
    camera->SetAllowHDR(false);
    camera->SetAspect(1.0f);
    camera->SetOrthographic(true);
    m_shadowCamera = camera;
    return camera;
}

// Keeps the current map while the size is unchanged. A new one has to be given to both the camera
// and the global texture, since both still refer to the one just released.
void WPShadow::EnsureMap(int size) {
    if (size == m_shadowMapSize && m_shadowMap != nullptr) {
        return;
    }
    if (m_shadowMap != nullptr) {
        engine::RenderTexture::ReleaseTemporary(m_shadowMap);
    }
    m_shadowMap = engine::RenderTexture::GetTemporary(size, size, 0, m_rtFormat);
    m_shadowMap->SetFilterMode(engine::FilterMode::Point);
    m_shadowMap->SetWrapMode(engine::TextureWrapMode::Clamp);
    m_shadowMapSize = size;
    EnsureShadowCamera()->SetTargetTexture(m_shadowMap);
    engine::Shader::SetGlobalTexture(engine::ShadowReceiver::MapId(), m_shadowMap);
}

void WPShadow::Refresh(bool draw) {
    if (!HasShader()) {
        return;
    }
    const WPShadowSetting& setting = currentSetting();
    engine::Camera* main = engine::Camera::main();
    // Only layers the main camera also draws cast shadows: a setting of 0x28300 against a camera
    // mask of 0x300 leaves 0x300.
    const int32_t mask = main != nullptr ? setting.cullingMask & main->cullingMask() : 0;
    State().activeCullingMask = mask;
    // Written as a negated comparison so that NaN, for which every comparison is false, also turns
    // the pass off; the distance and fit checks below do the same.
    if (!(setting.shadowIntensity > 0.001f)) {
        TurnOff(fmt::format("shadow intensity {} is 0.001 or less", setting.shadowIntensity));
        return;
    }
    if (main == nullptr) {
        TurnOff("there is no main camera");
        return;
    }
    if (mask == 0) {
        TurnOff(fmt::format("no layer casts shadows (setting {:#x}, main camera {:#x})",
                            static_cast<uint32_t>(setting.cullingMask),
                            static_cast<uint32_t>(main->cullingMask())));
        return;
    }
    if (!(setting.shadowDistance > 0.0f) || !std::isfinite(setting.shadowDistance)) {
        TurnOff(fmt::format("shadow distance {} is not above 0", setting.shadowDistance));
        return;
    }
    const auto* light = gameObject()->GetComponent<engine::Light>();
    if (light == nullptr || !light->enabled()) {
        TurnOff("no enabled light on its node casts the shadows");
        return;
    }
    m_frustumVertexs = ViewCorners(main->nearClipPlane(), main->fieldOfView(), main->aspect(),
                                   setting.shadowDistance);
    // Read right to left: from the main camera's space to the world, then into the space of the
    // light's node.
    const glm::mat4 toLight =
        transform()->worldToLocalMatrix() * main->transform()->localToWorldMatrix();
    const Fit fit = FitCorners(m_frustumVertexs, toLight);
    const float range = fit.farPlane - fit.nearPlane;
    // Stops a degenerate view before it reaches the camera; the lower bound on range also keeps 1
    // / range below finite.
    if (!std::isfinite(fit.orthographicSize) || !(fit.orthographicSize > 0.0f) ||
        !std::isfinite(range) || !(range > 1e-6f) || !std::isfinite(fit.localPosition.x) ||
        !std::isfinite(fit.localPosition.y)) {
        TurnOff("the main camera's view cannot be fitted");
        return;
    }
    EnsureMap(setting.mapSize());
    engine::Camera* camera = EnsureShadowCamera();
    camera->transform()->SetLocalPosition(fit.localPosition);
    camera->SetOrthographicSize(fit.orthographicSize);
    camera->SetNearClipPlane(fit.nearPlane);
    camera->SetFarClipPlane(fit.farPlane);
    camera->SetCullingMask(mask);

    // Read only after the position is set, because the view matrix depends on the camera's
    // transform.
    const glm::mat4 view = camera->worldToCameraMatrix();
    // Drawing into a texture needs no flip, so the projection is the GPU's as it is.
    engine::Shader::SetGlobalMatrix(engine::ShadowReceiver::MatrixViewId(), view);
    // Takes a world position through view and projection to map coordinates, applied right to
    // left.
    engine::Shader::SetGlobalMatrix(engine::ShadowReceiver::MatrixMapId(),
                                    correction() * camera->projectionMatrix() * view);
    // The last two values let a depth be scaled to 0 to 1 as (depth - near) * (1 / range): with
    // near 2 and far 12, a depth of 7 gives 0.5.
    engine::Shader::SetGlobalVector(
        engine::ShadowReceiver::ControlParamsId(),
        {setting.shadowIntensity, static_cast<float>(setting.antiAliasing), fit.nearPlane,
         1.0f / range});
    // A non-empty reason means the pass was off until now. Clearing it makes the next TurnOff log
    // again, even for the same reason.
    if (!m_offReason.empty()) {
        m_offReason.clear();
        engine::Log::Info("WPShadow on {}: the shadow pass is on ({} map, layers {:#x})",
                          gameObject()->name(), m_shadowMapSize, static_cast<uint32_t>(mask));
    }
    if (draw) {
        // The map is the published global while it is drawn: lit shading never runs in the
        // replacement pass, so nothing reads it half-drawn.
        camera->RenderWithShader(shadowMapShader, kReplacementTag);
    }
}

void WPShadow::ReadFields(const engine::TemplateReader& reader) {
    const std::string shader = reader.GetString("shadowMapShader");
    // Without a name in the template, the shader already set is kept.
    if (!shader.empty()) {
        shadowMapShader = engine::Shader::Find(shader);
    }
}

void WPShadow::WriteFields(engine::TemplateWriter& writer) const {
    // Saved by name, which ReadFields hands to Shader::Find; without a shader no key is written.
    if (shadowMapShader != nullptr) {
        writer.SetString("shadowMapShader", shadowMapShader->name());
    }
}
