/*
 * Follows the shadow pass from its settings table, through the fit of the shadow camera, to the
 * pixels of a drawn floor. The fixture sets up a main camera, a light and WPShadow on the light's
 * node; a test changes settings, ticks the runtime and then reads the shadow camera, the shader
 * globals or a drawn pixel. The tick is what fits the camera and publishes the globals, so results
 * are read after it. The globals and the active culling mask are static state, which is why
 * turning the pass off has to reset them.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/app/QualitySettings.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/ShadowPass.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

#include "render/Layer.h"
#include "render/WPShadow.h"
#include "tests/support/LogCapture.h"

using engine::Shader;
using engine::ShadowReceiver;

namespace {

void ExpectNear(const glm::vec3& a, const glm::vec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// A square in the xz plane, facing up, drawn from either side.
std::shared_ptr<engine::Mesh> Square() {
    auto mesh = std::make_shared<engine::Mesh>("square");
    mesh->SetVertices({{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}});
    mesh->SetNormals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
    // The last six indices repeat the two triangles with reversed winding, so back-face culling
    // cannot drop the square whichever side the camera or the light sees.
    mesh->SetTriangles({0, 1, 2, 2, 3, 0, 0, 2, 1, 2, 0, 3}, 0);
    return mesh;
}

// A lit world with a main camera drawing into a picture of its own, and a light whose node
// carries the shadow pass.
class ShadowScene : public ::testing::Test {
protected:
    ShadowScene() {
        engine::GameObject* eye = engine::GameObject::Create("Main Camera");
        eye->SetTag("MainCamera");
        m_main = eye->AddComponent<engine::Camera>();
        // The size is fixed, so the pixel that Draw reads does not depend on a window.
        m_picture = std::make_shared<engine::RenderTexture>(96, 64, 24);
        m_main->SetTargetTexture(m_picture);
        m_main->SetClearFlags(engine::CameraClearFlags::SolidColor);
        m_main->SetFieldOfView(60.0f);
        eye->transform()->SetPosition({0, 4, 5});
        eye->transform()->LookAt({0, 0, 0});
        m_lightGo = engine::GameObject::Create("Sun");
        m_light = m_lightGo->AddComponent<engine::Light>();
        m_lightGo->transform()->SetEulerAngles({60, 0, 0});
        m_shadow = m_lightGo->AddComponent<WPShadow>();
        m_shadow->shadowMapShader = Shader::Find("Hidden/WPShadowMap");
        UseEverywhere(Small(WPShadowSetting::DefaultHigh()));
    }

    // resolution is a code and not a size: 1 selects the 512 map, which the texel lookup further
    // down counts on. The setting is taken by value, so the caller's copy stays as it was.
    static WPShadowSetting Small(WPShadowSetting s) {
        s.resolution = 1;
        return s;
    }
    // The same setting on every platform and quality.
    void UseEverywhere(const WPShadowSetting& s) {
        m_shadow->pcSetting = m_shadow->androidSetting = m_shadow->iosSetting = {s, s, s};
    }

    // The mesh is one unit wide and flat, so scaling x and z makes size the edge length in world
    // units. The layer decides whether the square casts, since the pass draws just the layers in
    // its mask.
    engine::GameObject* AddSquare(const char* name, glm::vec3 position, float size, int layer) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->SetLayer(layer);
        go->AddComponent<engine::MeshFilter>()->SetSharedMesh(Square());
        auto material = std::make_shared<engine::Material>("grey", Shader::Find("Standard"));
        material->SetColor({0.5f, 0.5f, 0.5f, 1.0f});
        go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
        go->transform()->SetPosition(position);
        go->transform()->SetLocalScale({size, 1.0f, size});
        return go;
    }

    // The screen as a snapshot draws it, and the main camera's picture at a world point.
    glm::vec4 Draw(const glm::vec3& at) {
        // The main camera draws into m_picture as part of this call, so the texel read below is
        // fresh. Coordinates are truncated to a texel and not clamped, so the point must lie
        // inside the view. Channels come back on a scale of 0 to 255.
        engine::SceneRenderer::RenderScreen(*engine::SceneRenderer::ScreenTexture());
        const glm::vec3 p = m_main->WorldToScreenPoint(at);
        return m_picture->GetTexel(static_cast<int>(p.x), static_cast<int>(p.y)) * 255.0f;
    }

    // Being off is a complete published state: no casting layers, no map bound, and control
    // parameters whose x, the intensity, is 0. Checking the globals as well as the component
    // catches a pass that stops but leaves old values for the shaders.
    void ExpectOff() {
        EXPECT_EQ(WPShadow::activeCullingMask(), 0);
        EXPECT_EQ(Shader::GetGlobalTexture(ShadowReceiver::MapId()), nullptr);
        EXPECT_EQ(Shader::GetGlobalVector(ShadowReceiver::ControlParamsId()),
                  glm::vec4(0, 0, 0, 1));
        EXPECT_EQ(m_shadow->shadowMapSize(), 0);
        EXPECT_EQ(m_shadow->shadowMap(), nullptr);
    }

    // Built first and destroyed last, so it also covers what the runtime logs while it shuts down.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    // The plain pointers below do not keep their objects alive; a test that destroys one must not
    // use it afterwards.
    engine::Camera* m_main = nullptr;
    std::shared_ptr<engine::RenderTexture> m_picture;
    engine::GameObject* m_lightGo = nullptr;
    engine::Light* m_light = nullptr;
    WPShadow* m_shadow = nullptr;
};

TEST(WPShadowSetting, QualityTableByPlatformAndLevel) {
    struct Case {
        engine::RuntimePlatform platform;
        int level;
        int32_t mask;
        int mapSize;
        float distance;
        ShadowAnitAliasing antiAliasing;
    };
    using P = engine::RuntimePlatform;
    using A = ShadowAnitAliasing;
    // On desktop, levels 3 and 2 have settings of their own and levels 1 and 0 share the lowest.
    // Phones sit one step down: their level 3 equals desktop level 2, their level 2 equals desktop
    // level 1, and below that the mask is 0, which means no shadows.
    const Case cases[] = {
        {P::WindowsPlayer, 3, 0x28300, 2048, 15, A::X4},
        {P::LinuxPlayer, 2, 0x28300, 2048, 13, A::X2},
        {P::OSXPlayer, 1, 512, 1024, 10, A::None},
        {P::OSXPlayer, 0, 512, 1024, 10, A::None},
        {P::Android, 3, 0x28300, 2048, 13, A::X2},
        {P::Android, 2, 512, 1024, 10, A::None},
        {P::Android, 1, 0, 512, 10, A::None},
        {P::IPhonePlayer, 3, 0x28300, 2048, 13, A::X2},
        {P::IPhonePlayer, 0, 0, 512, 10, A::None},
    };
    engine::Runtime runtime;
    auto* shadow = engine::GameObject::Create("Sun")->AddComponent<WPShadow>();
    for (const Case& c : cases) {
        // The settings are copied, changed in one field and set back whole, so the other fields
        // survive. currentSetting() looks up platform and level when it is called, so one
        // component serves each row without a tick.
        engine::ApplicationSettings settings = engine::Application::settings();
        settings.platform = c.platform;
        engine::Application::SetSettings(settings);
        engine::QualitySettings::SetQualityLevel(c.level);
        const WPShadowSetting& s = shadow->currentSetting();
        const std::string what = std::string(engine::Application::PlatformName(c.platform)) +
                                 " at level " + std::to_string(c.level);
        EXPECT_EQ(s.cullingMask, c.mask) << what;
        EXPECT_EQ(s.mapSize(), c.mapSize) << what;
        EXPECT_EQ(s.shadowDistance, c.distance) << what;
        EXPECT_EQ(s.shadowIntensity, 0.5f) << what;
        EXPECT_EQ(s.antiAliasing, c.antiAliasing) << what;
    }
    // Codes other than 2 and 3 are the smallest map.
    for (const int code : {-1, 0, 1, 4, 1000}) {
        EXPECT_EQ((WPShadowSetting{0, code}).mapSize(), 512) << code;
    }
}

TEST(WPShadowFit, CornersAndBoundsByHand) {
    // 90 degrees and aspect 2: at depth d the view is 2d wide either side and d high.
    const auto corners = WPShadow::ViewCorners(1.0f, 90.0f, 2.0f, 10.0f);
    // Corners 0 to 3 lie on the near plane and 4 to 7 on the far one; the labels show top before
    // bottom and left before right within each four.
    ExpectNear(corners[0], {-2, 1, 1}, "near top-left");
    ExpectNear(corners[3], {2, -1, 1}, "near bottom-right");
    ExpectNear(corners[5], {20, 10, 10}, "far top-right");
    ExpectNear(corners[6], {-20, -10, 10}, "far bottom-left");

    // Seen from a light 30 above the camera looking straight down: light x is world x,
    // light y is world z, light z is 30 − world y.
    glm::mat4 toLight(1.0f);
    // glm indexes a matrix by column, so each assignment says where one world axis goes, and the
    // last one holds the offset.
    toLight[1] = {0, 0, -1, 0};
    toLight[2] = {0, 1, 0, 0};
    toLight[3] = {0, 0, 30, 1};
    // In light space x runs from -20 to 20, y from 1 to 10 and z from 20 to 40. The centre is
    // therefore (0, 5.5), and the half-spans are 20 and 4.5; one size has to cover both, so the
    // larger wins. Depth goes into the near and far planes, which leaves z of the position at 0.
    const WPShadow::Fit fit = WPShadow::FitCorners(corners, toLight);
    ExpectNear(fit.localPosition, {0, 5.5f, 0}, "centred across, at the light along z");
    EXPECT_NEAR(fit.orthographicSize, 20.0f, 1e-4f) << "the wider of the two half-spans";
    EXPECT_NEAR(fit.nearPlane, 20.0f, 1e-4f);
    EXPECT_NEAR(fit.farPlane, 40.0f, 1e-4f);

    // The correction maps clip −1..1 to 0..1 across and keeps depth.
    const glm::mat4& c = WPShadow::correction();
    ExpectNear(glm::vec3(c * glm::vec4(-1, 1, 0.25f, 1)), {0, 1, 0.25f}, "correction");
}

// Feeds the view worked out by hand in CornersAndBoundsByHand through the live component, so the
// same numbers must appear on the shadow camera and in the shader globals.
TEST_F(ShadowScene, CameraAndGlobalsFollowTheFit) {
    // Camera at the origin looking along +z, light 30 above it looking down.
    m_main->transform()->SetPosition({0, 0, 0});
    m_main->transform()->SetRotation(glm::quat(1, 0, 0, 0));
    m_main->SetFieldOfView(90.0f);
    m_main->SetNearClipPlane(1.0f);
    m_main->SetAspect(2.0f);
    m_main->SetCullingMask(Layer::mkDefault | Layer::mkUnit);
    m_lightGo->transform()->SetPosition({0, 30, 0});
    m_lightGo->transform()->SetEulerAngles({90, 0, 0});
    // The expected numbers hold just for a light that looks straight down, so a wrong rotation
    // stops the test here instead of failing many checks below.
    ASSERT_NEAR(m_lightGo->transform()->forward().y, -1.0f, 1e-5f);
    WPShadowSetting s = Small(WPShadowSetting::DefaultHigh());
    // The shadow distance, not the main camera's far plane, is the far end of the fitted view; 10
    // matches the hand-worked case.
    s.shadowDistance = 10.0f;
    UseEverywhere(s);
    m_runtime.Tick();

    EXPECT_EQ(WPShadow::activeCullingMask(), Layer::mkUnit)
        << "the setting's mask and the camera's";
    engine::Camera* camera = m_shadow->shadowCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->gameObject()->name(), "Shadow Map Camera");
    EXPECT_EQ(camera->transform()->parent(), m_lightGo->transform());
    // The shadow camera stays disabled even while the pass is on, so enabled() cannot tell whether
    // shadows are active; activeCullingMask() or shadowMap() can.
    EXPECT_FALSE(camera->enabled());
    EXPECT_TRUE(camera->orthographic());
    EXPECT_EQ(camera->cullingMask(), Layer::mkUnit);
    // The fit's local (0, 5.5, 0) is measured along the light's axes, and the light's y is world z
    // here, hence 5.5 on z at the light's height of 30.
    ExpectNear(camera->transform()->position(), {0, 30, 5.5f}, "shadow camera");
    EXPECT_NEAR(camera->orthographicSize(), 20.0f, 1e-4f);
    EXPECT_NEAR(camera->nearClipPlane(), 20.0f, 1e-4f);
    EXPECT_NEAR(camera->farClipPlane(), 40.0f, 1e-4f);
    EXPECT_EQ(m_shadow->shadowMapSize(), 512);
    EXPECT_EQ(Shader::GetGlobalTexture(ShadowReceiver::MapId()), m_shadow->shadowMap());
    // A depth is packed into the bytes of one texel, so filtering between neighbours would mix
    // bytes of different depths into a meaningless value.
    EXPECT_EQ(m_shadow->shadowMap()->filterMode(), engine::FilterMode::Point);

    const glm::mat4 v = Shader::GetGlobalMatrix(ShadowReceiver::MatrixViewId());
    const glm::mat4 vpc = Shader::GetGlobalMatrix(ShadowReceiver::MatrixMapId());
    // The ground under the middle of the view is 30 in front of the shadow camera, at the
    // middle of the map; 20 to the side and 20 further on is the map's corner.
    ExpectNear(glm::vec3(v * glm::vec4(0, 0, 5.5f, 1)), {0, 0, 30}, "WP_MatrixV");
    // Depth 30 lies midway between the planes at 20 and 40, which is 0 in clip space. The
    // correction rescales x and y but not z, so the result is 0 and not 0.5.
    ExpectNear(glm::vec3(vpc * glm::vec4(0, 0, 5.5f, 1)), {0.5f, 0.5f, 0}, "map middle");
    const glm::vec4 corner = vpc * glm::vec4(20, 0, 25.5f, 1);
    EXPECT_NEAR(corner.x, 1.0f, 1e-4f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-4f);
    // The vector packs x as intensity, y as the antialiasing mode, z as the near plane and w as
    // one over the depth range, 1 / (40 - 20). A receiver gets depth from 0 to 1 as (view depth -
    // z) * w.
    const glm::vec4 params = Shader::GetGlobalVector(ShadowReceiver::ControlParamsId());
    EXPECT_NEAR(params.x, 0.5f, 1e-6f);
    EXPECT_EQ(params.y, 1.0f) << "X2";
    EXPECT_NEAR(params.z, 20.0f, 1e-4f);
    EXPECT_NEAR(params.w, 1.0f / 20.0f, 1e-6f);
}

// Shadowing is judged against the same two pixels drawn with the pass off. The camera's line to
// the shaded point crosses height 1 at z of about 1.68, well past the caster's edge at 0.5, so
// Draw sees the floor there and not the caster.
TEST_F(ShadowScene, APointInShadowIsDarkerThanALitOne) {
    AddSquare("Floor", {0, 0, 0}, 8.0f, Layer::sDefault);
    AddSquare("Caster", {0, 1, 0}, 1.0f, Layer::sUnit);
    // The light falls at 60 degrees towards +z: the caster's shadow lies 1 / tan 60 beyond it.
    const glm::vec3 shade{0, 0, 1.0f / std::tan(glm::radians(60.0f))};
    // Same z as the shaded point but 2.5 to the side, clear of the caster, which reaches 0.5 from
    // its middle.
    const glm::vec3 lit{2.5f, 0, shade.z};
    // The baseline comes first with the component off; once both points are known to match, a
    // later difference can come from the pass alone.
    m_shadow->SetEnabled(false);
    const glm::vec4 plainShade = Draw(shade), plainLit = Draw(lit);
    ASSERT_EQ(plainShade, plainLit) << "one even floor without the pass";

    m_shadow->SetEnabled(true);
    m_runtime.Tick();
    const glm::vec4 shaded = Draw(shade), stillLit = Draw(lit);
    EXPECT_EQ(stillLit, plainLit);
    for (int c = 0; c < 3; ++c) {
        // Half the direct light is gone: much darker, but the ambient light is left.
        EXPECT_LT(shaded[c], plainLit[c] * 0.75f) << "channel " << c;
        EXPECT_GT(shaded[c], plainLit[c] * 0.4f) << "channel " << c;
    }
    // The map holds the caster's depth where it stands and the far plane elsewhere.
    const auto& map = *m_shadow->shadowMap();
    const glm::mat4 vpc = Shader::GetGlobalMatrix(ShadowReceiver::MatrixMapId());
    // The shadow camera is orthographic, so w stays 1 and x and y can be used as map coordinates
    // without a divide.
    const glm::vec4 under = vpc * glm::vec4(0, 1, 0, 1);
    const glm::vec4 beside = vpc * glm::vec4(2.5f, 0, 0, 1);
    // Finds the texel in a row-by-row map 512 wide with 4 bytes each: u = 0.5 gives column 256.
    // Nothing is clamped, so both coordinates must be at least 0 and below 1.
    const auto texel = [&](const glm::vec4& uv) {
        const auto* p =
            map.texels().data() +
            (static_cast<size_t>(uv.y * 512) * 512 + static_cast<size_t>(uv.x * 512)) * 4;
        return engine::UnpackShadowDepth(p);
    };
    const glm::vec4 params = Shader::GetGlobalVector(ShadowReceiver::ControlParamsId());
    const glm::mat4 v = Shader::GetGlobalMatrix(ShadowReceiver::MatrixViewId());
    // Rebuilds the linear depth from the published globals, so the stored depth and the parameters
    // are proved to agree. The tolerance of 0.001 leaves room for packing and for the slope of the
    // square within a texel.
    const float casterDepth = ((v * glm::vec4(0, 1, 0, 1)).z - params.z) * params.w;
    EXPECT_NEAR(texel(under), casterDepth, 1e-3f);
    EXPECT_EQ(texel(beside), 1.0f) << "the floor casts nothing";
}

// Each case spoils one input and leaves the rest valid, so the logged reason can be tied to that
// input. A pass that is off must leave the picture exactly as it is with the component disabled.
TEST_F(ShadowScene, BadInputsTurnThePassOffWithOneLogLine) {
    AddSquare("Floor", {0, 0, 0}, 8.0f, Layer::sDefault);
    AddSquare("Caster", {0, 1, 0}, 1.0f, Layer::sUnit);
    const glm::vec3 shade{0, 0, 1.0f / std::tan(glm::radians(60.0f))};
    struct Case {
        const char* name;
        float distance;
        float intensity;
        int32_t mask;
        bool light;
        const char* line;
    };
    // Comparisons with NaN are false, so a test for "0 or less" would let it through; the distance
    // has to be required to be above 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"zero distance", 0.0f, 0.5f, 0x28300, true, "shadow distance 0 is not above 0"},
        {"negative distance", -3.0f, 0.5f, 0x28300, true, "shadow distance -3 is not above 0"},
        {"distance NaN", nan, 0.5f, 0x28300, true, "shadow distance nan is not above 0"},
        {"no intensity", 10.0f, 0.001f, 0x28300, true, "shadow intensity 0.001 is 0.001 or less"},
        {"no layers", 10.0f, 0.5f, 0, true,
         "no layer casts shadows (setting 0x0, main camera 0xffffffff)"},
        {"no light", 10.0f, 0.5f, 0x28300, false, "no enabled light on its node casts the shadows"},
    };
    for (const Case& c : cases) {
        WPShadowSetting s = Small(WPShadowSetting::DefaultHigh());
        s.shadowDistance = c.distance;
        s.shadowIntensity = c.intensity;
        s.cullingMask = c.mask;
        UseEverywhere(s);
        m_light->SetEnabled(c.light);
        // The baseline is drawn with the component off, after the light is set, because the light
        // itself changes the picture.
        m_shadow->SetEnabled(false);
        const glm::vec4 plain = Draw(shade);
        m_shadow->SetEnabled(true);
        // Cleared after the component is back on, so the count below covers the ticks and the draw
        // that follow.
        m_log.Clear();
        // Several frames are needed to tell a single line from one per frame, which would give
        // three here.
        for (int frame = 0; frame < 3; ++frame) {
            m_runtime.Tick();
        }
        EXPECT_EQ(Draw(shade), plain) << c.name;
        ExpectOff();
        const std::string line = "WPShadow on Sun: the shadow pass is off: " + std::string(c.line);
        EXPECT_TRUE(m_log.Contains(engine::LogType::Info, line)) << c.name << ": " << line;
        EXPECT_EQ(m_log.lines().size(), 1u) << c.name << ": once, not every frame";
    }
}

TEST_F(ShadowScene, WithoutShaderOrMainCameraNothingIsShadowed) {
    m_shadow->shadowMapShader = nullptr;
    m_runtime.Tick();
    EXPECT_FALSE(m_shadow->enabled());
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Warning,
                       "WPShadow on Sun: no shadowMapShader, the shadow pass is turned off"));
    ExpectOff();

    m_shadow->shadowMapShader = Shader::Find("Hidden/WPShadowMap");
    // Giving the shader back is not enough: the component disabled itself when it found none and
    // has to be enabled again.
    m_shadow->SetEnabled(true);
    m_runtime.Tick();
    // Shows the pass running once more, so the check below sees a real change from on to off.
    EXPECT_NE(m_shadow->shadowMapSize(), 0);
    // The main camera is found by its tag, so retagging takes it away while the camera object
    // itself lives on.
    m_main->gameObject()->SetTag("Untagged");
    m_runtime.Tick();
    ExpectOff();
    EXPECT_TRUE(m_log.Contains(engine::LogType::Info,
                               "WPShadow on Sun: the shadow pass is off: there is no main camera"));
}

TEST_F(ShadowScene, QualityChangesKeepTheMapUntilItsSizeChanges) {
    engine::ApplicationSettings settings = engine::Application::settings();
    // A desktop platform makes pcSetting the one in use, so replacing that alone brings back the
    // default sizes in place of the fixture's 512 map.
    settings.platform = engine::RuntimePlatform::WindowsPlayer;
    engine::Application::SetSettings(settings);
    m_shadow->pcSetting = WPShadowPlatform::DefaultPC();
    engine::QualitySettings::SetQualityLevel(3);
    m_runtime.Tick();
    // Kept to compare identity: a newly made map would also be 2048 wide, so the width alone could
    // not show that the map was reused.
    const auto map = m_shadow->shadowMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->width(), 2048);
    const float farAt15 = m_shadow->shadowCamera()->farClipPlane();

    engine::QualitySettings::SetQualityLevel(2);
    m_runtime.Tick();
    EXPECT_EQ(m_shadow->shadowMap(), map) << "both levels use a 2048 map";
    EXPECT_LT(m_shadow->shadowCamera()->farClipPlane(), farAt15) << "13 rather than 15";

    // This level needs a 1024 map, so the old one cannot be kept, and its mask leaves mkPlayer as
    // the one casting layer.
    engine::QualitySettings::SetQualityLevel(1);
    m_runtime.Tick();
    EXPECT_EQ(m_shadow->shadowMapSize(), 1024);
    EXPECT_EQ(WPShadow::activeCullingMask(), Layer::mkPlayer);

    // A main camera that draws none of the casting layers turns the pass off.
    m_main->SetCullingMask(Layer::mkDefault | Layer::mkUnit);
    m_runtime.Tick();
    ExpectOff();
}

TEST_F(ShadowScene, DestroyingTheComponentTurnsThePassOffAndRemovesItsCamera) {
    m_runtime.Tick();
    engine::Camera* camera = m_shadow->shadowCamera();
    ASSERT_NE(camera, nullptr);
    // A handle reads as null once its object is destroyed, where the plain camera pointer would
    // dangle. The camera is a child of the light's node, which stays alive, so the component has
    // to remove it itself.
    const engine::Handle<engine::GameObject> cameraObject(camera->gameObject());
    engine::Destroy(m_shadow);
    m_runtime.Tick();
    EXPECT_EQ(cameraObject.Get(), nullptr);
    EXPECT_EQ(WPShadow::activeCullingMask(), 0);
    EXPECT_EQ(Shader::GetGlobalTexture(ShadowReceiver::MapId()), nullptr);
    EXPECT_EQ(engine::RenderTexture::temporaryInUseCount(), 0) << "the map is given back";
    Draw({0, 0, 0});  // nothing left to run before the cameras
}

}  // namespace
