#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/scene/Behaviour.h"

/// The shadow map's filtering, passed to the shaders as a number.
enum class ShadowAnitAliasing : int32_t { None = 0, X2 = 1, X4 = 2, X8 = 3 };

/// One quality of the shadow pass.
struct WPShadowSetting {
    /// The layers that cast shadows into the map.
    int32_t cullingMask = 0;
    /// 3: a 2048 map, 2: 1024, anything else: 512.
    int32_t resolution = 1;
    /// How far from the main camera shadows are drawn, in world units.
    float shadowDistance = 10.0f;
    /// Shadow darkness; at 0.001 or below the pass is off.
    float shadowIntensity = 0.5f;
    ShadowAnitAliasing antiAliasing = ShadowAnitAliasing::None;

    /// The side of the map in texels.
    int mapSize() const;

    static WPShadowSetting DefaultHighest();
    static WPShadowSetting DefaultHigh();
    static WPShadowSetting DefaultMid();
    static WPShadowSetting DefaultLow();
};

/// The three qualities of one platform.
struct WPShadowPlatform {
    WPShadowSetting highSetting;
    WPShadowSetting midSetting;
    WPShadowSetting lowSetting;

    /// Quality level above 2: high; exactly 2: mid; below: low.
    const WPShadowSetting& ForQualityLevel(int level) const;

    static WPShadowPlatform DefaultPC();
    static WPShadowPlatform DefaultAndroid();
    static WPShadowPlatform DefaultIOS();
};

/// The real-time shadow pass, on the directional light's node (the light shines along its +z).
/// Every frame it fits an orthographic shadow camera around the main camera's view up to the
/// shadow distance and publishes the map and matrices as global shader values
/// (engine::ShadowReceiver); the map itself is drawn, with shadowMapShader, each time the
/// screen is drawn (docs/renderer.md).
class WPShadow : public engine::Behaviour {
    ENGINE_COMPONENT(WPShadow)

public:
    /// The layers the pass covers this frame; 0 when it is off. Units on them leave their own
    /// shadows to it.
    static int32_t activeCullingMask();

    WPShadowPlatform pcSetting = WPShadowPlatform::DefaultPC();
    WPShadowPlatform androidSetting = WPShadowPlatform::DefaultAndroid();
    WPShadowPlatform iosSetting = WPShadowPlatform::DefaultIOS();
    /// The replacement shader the map is drawn with; without one the component turns itself
    /// off.
    std::shared_ptr<engine::Shader> shadowMapShader;

    /// By the running platform and the quality level.
    const WPShadowSetting& currentSetting() const;

    /// Where the shadow camera goes for a view volume whose corners are given in the light
    /// node's space: centred on them across, from their nearest to their farthest along +z.
    struct Fit {
        glm::vec3 localPosition{0.0f};
        float orthographicSize = 0.0f;
        float nearPlane = 0.0f;
        float farPlane = 0.0f;
    };
    /// The corners of a camera's view from its near plane out to distance, in its own space:
    /// near top-left, top-right, bottom-left, bottom-right, then the same at the far end.
    static std::array<glm::vec3, 8> ViewCorners(float nearPlane, float fieldOfView, float aspect,
                                                float distance);
    static Fit FitCorners(const std::array<glm::vec3, 8>& corners, const glm::mat4& toLight);
    /// Texture coordinates from clip space: x and y from [−1, 1] to [0, 1].
    static const glm::mat4& correction();

    /// The shadow camera (made on first use), the map and its side (0 without one).
    engine::Camera* shadowCamera() const { return m_shadowCamera.Get(); }
    const std::shared_ptr<engine::RenderTexture>& shadowMap() const { return m_shadowMap; }
    int shadowMapSize() const { return m_shadowMapSize; }

    /// This frame's fit and globals; with draw, the map too.
    void Refresh(bool draw);

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    /// Without a shader: a warning, and the component turns itself off.
    bool HasShader();
    void TurnOff(const std::string& why);
    engine::Camera* EnsureShadowCamera();
    void EnsureMap(int size);

    engine::Handle<engine::Camera> m_shadowCamera;
    std::shared_ptr<engine::RenderTexture> m_shadowMap;
    int m_shadowMapSize = 0;
    std::array<glm::vec3, 8> m_frustumVertexs{};
    engine::RenderTextureFormat m_rtFormat = engine::RenderTextureFormat::RGB565;
    /// Why the pass is off, logged once each time it changes; empty while it is on.
    std::string m_offReason = "not started";
};
