/*
 * Draws small scenes in memory and checks pixels and camera state for two features: characters
 * shown tinted through walls, and post-processing switched by a JSON profile. The base fixture
 * holds the runtime, a main camera and its 64 × 64 picture; the wrapper's fixture adds two overlay
 * cameras and the profile text. Occlusion tests render the camera directly, while the wrapper's
 * switches reach the cameras when a frame is ticked, so those tests call Frame() before they
 * check. The configuration parser is also tested alone, on a bare profile and switches.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/app/QualitySettings.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessing.h"
#include "engine/render/RenderTexture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

#include "render/ImageEffectOcclusion.h"
#include "render/Layer.h"
#include "render/PostProcessingConfig.h"
#include "render/PostProcessingWrapper.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestMeshes.h"

namespace {

using engine::Camera;
using engine::GameObject;
using engine::Material;
using engine::RenderTexture;

// Without lighting a drawn pixel has the material's own colour, so expected values can be written
// down directly.
std::shared_ptr<Material> Unlit(glm::vec4 color) {
    auto m = std::make_shared<Material>("unlit", engine::Shader::Find("Unlit/Color"));
    m->SetColor(color);
    return m;
}

glm::vec4 Pixel(const RenderTexture& t, int x, int y) {
    return t.GetTexel(x, y);
}

// Allows two and a half steps of an 8-bit channel, about 0.0098, for rounding. Alpha is not
// compared.
void ExpectColor(const glm::vec4& got, const glm::vec3& want, const char* what) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], want[k], 2.5f / 255.0f) << what << " channel " << k;
    }
}

class ImageEffectsTest : public ::testing::Test {
protected:
    // Member initialisers run before this body, so the runtime and the picture already exist when
    // the first object is created.
    ImageEffectsTest() {
        GameObject* go = GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        m_camera = go->AddComponent<Camera>();
        m_camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
        m_camera->SetBackgroundColor({0, 0, 0, 1});
        m_camera->SetTargetTexture(m_picture);
        // The occlusion effect works only while the camera makes a depth texture; a test below
        // takes it away.
        m_camera->SetDepthTextureMode(engine::kDepthTextureDepth);
        // The camera looks along positive z from here, so a box with a larger z lies farther away:
        // z 2 is behind the wall at 0 and z -1 in front of it.
        go->transform()->SetPosition({0, 0, -5});
    }

    // The layer decides whether a box counts as a character, since the effect selects what shows
    // through by its culling mask.
    GameObject* AddBox(const char* name, glm::vec3 at, glm::vec3 size, glm::vec4 color, int layer) {
        GameObject* go = GameObject::Create(name);
        go->AddComponent<engine::MeshFilter>()->SetSharedMesh(testsupport::CubeMesh());
        go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(Unlit(color));
        go->transform()->SetPosition(at);
        go->transform()->SetLocalScale(size);
        go->SetLayer(layer);
        return go;
    }

    // The material and shader are set after the component is added but must be there before the
    // first Draw(), when the effect takes its depth texture.
    ImageEffectOcclusion* AddOcclusion() {
        auto* effect = m_camera->gameObject()->AddComponent<ImageEffectOcclusion>();
        effect->occlusionMaterial = std::make_shared<Material>(
            "see-through", engine::Shader::Find("Hidden/ImageEffectOcclusion"));
        effect->occlusionMaterial->SetColor(m_tint);
        effect->depthOnlyShader = engine::Shader::Find("Hidden/DepthOnly");
        return effect;
    }

    // Returns the camera's own target, not a copy. A later Draw() overwrites what an earlier
    // reference shows, so pixels have to be checked or copied before drawing again.
    const RenderTexture& Draw() {
        m_camera->Render();
        return *m_camera->targetTexture();
    }

    // Members are destroyed in reverse order, so the log outlives the runtime declared after it.
    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    std::shared_ptr<RenderTexture> m_picture = std::make_shared<RenderTexture>(64, 64, 24);
    Camera* m_camera = nullptr;
    const glm::vec4 m_tint{0.0f, 0.5f, 1.0f, 0.6f};
};

// A wall in the middle; a character hidden behind its middle, another in front of its left
// part; the right part hides nothing.
TEST_F(ImageEffectsTest, OccludedCharactersShowThroughTheWallTinted) {
    const glm::vec3 wall(0.5f), red(1, 0, 0), green(0, 1, 0);
    AddBox("Wall", {0, 0, 0}, {4, 2, 0.2f}, glm::vec4(wall, 1), Layer::sDefault);
    AddBox("Hidden", {0, 0, 2}, {0.6f, 0.6f, 0.6f}, glm::vec4(red, 1), Layer::sUnit);
    AddBox("Seen", {-1.2f, 0, -1}, {0.4f, 0.4f, 0.4f}, glm::vec4(green, 1), Layer::sPlayer);
    struct Case {
        const char* what;
        int x, y;
        glm::vec3 plain, occluded;
    };
    // The tint is laid over the wall's colour, not the character's: 0.4 × 0.5 + 0.6 × (0, 0.5, 1)
    // gives (0.2, 0.5, 0.8), with no red from the hidden box.
    const glm::vec3 tinted = glm::mix(wall, glm::vec3(m_tint), m_tint.a);
    const Case cases[] = {
        {"the hidden character through the wall", 32, 32, wall, tinted},
        {"the character in front of the wall", 15, 32, green, green},
        {"the wall with nothing behind it", 46, 32, wall, wall},
        {"the background", 32, 2, glm::vec3(0), glm::vec3(0)},
    };
    // This reference and the one drawn with the effect name the same texture, so the plain colours
    // are checked before the effect is added.
    const RenderTexture& plain = Draw();
    for (const Case& c : cases) {
        ExpectColor(Pixel(plain, c.x, c.y), c.plain, c.what);
    }
    ImageEffectOcclusion* effect = AddOcclusion();
    const RenderTexture& seen = Draw();
    for (const Case& c : cases) {
        ExpectColor(Pixel(seen, c.x, c.y), c.occluded, c.what);
    }
    // What it made to get there.
    Camera* companion = effect->occlusionCamera();
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->gameObject()->name(), "Image Occlusion Camera");
    // As a child of the main camera the companion moves along with it.
    EXPECT_EQ(companion->transform()->parent(), m_camera->transform());
    EXPECT_FALSE(companion->enabled());
    // The default mask covers units and players, the layers of the two character boxes, and leaves
    // out the wall's.
    EXPECT_EQ(companion->cullingMask(), Layer::mkUnit | Layer::mkPlayer);
    ASSERT_NE(effect->depthMap(), nullptr);
    // The shader gets the depth through this property, so it must hold the current map and not an
    // earlier one.
    EXPECT_EQ(effect->occlusionMaterial->GetTexture("_DepthMap"), effect->depthMap());
    const auto buffers = m_camera->GetCommandBuffers(engine::CameraEvent::AfterImageEffects);
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0]->name(), "ImageEffectOcclusion");
    // Drawn again, nothing more is made.
    Draw();
    EXPECT_EQ(effect->occlusionCamera(), companion);
    EXPECT_EQ(m_camera->commandBufferCount(), 1);
    // Layers outside the mask are not seen through.
    effect->cullingMask = Layer::mkPlayer;
    // The red box is on the unit layer, so with only players in the mask the wall's plain grey
    // comes back.
    ExpectColor(Pixel(Draw(), 32, 32), wall, "a hidden unit outside the mask");
}

TEST_F(ImageEffectsTest, OcclusionNeedsTheSceneDepthAndLetsGoWhenOff) {
    AddBox("Wall", {0, 0, 0}, {4, 2, 0.2f}, glm::vec4(0.5f, 0.5f, 0.5f, 1), Layer::sDefault);
    AddBox("Hidden", {0, 0, 2}, {0.6f, 0.6f, 0.6f}, glm::vec4(1, 0, 0, 1), Layer::sUnit);
    ImageEffectOcclusion* effect = AddOcclusion();
    EXPECT_TRUE(effect->enableDepthTexture());
    // The count is shared by all temporary textures, so the test compares with a starting value
    // instead of a fixed number.
    const int before = RenderTexture::temporaryInUseCount();
    Draw();
    // The one texture more is the depth map, which stays in use after the draw.
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), before + 1);
    // Without the scene's depth texture, everything goes and the wall is drawn plainly.
    m_camera->SetDepthTextureMode(engine::kDepthTextureNone);
    EXPECT_FALSE(effect->enableDepthTexture());
    // The draw comes before the checks below because the effect lets go of its parts while
    // rendering, not when the camera's mode is changed.
    ExpectColor(Pixel(Draw(), 32, 32), glm::vec3(0.5f), "the wall");
    EXPECT_EQ(effect->depthMap(), nullptr);
    EXPECT_EQ(effect->occlusionCamera(), nullptr);
    EXPECT_EQ(m_camera->commandBufferCount(), 0);
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), before);
    // The material's reference is cleared as well, since a temporary texture that was given back
    // may be handed to another user.
    EXPECT_EQ(effect->occlusionMaterial->GetTexture("_DepthMap"), nullptr);
    // Back on, then disabled: the same.
    m_camera->SetDepthTextureMode(engine::kDepthTextureDepth);
    Draw();
    EXPECT_EQ(m_camera->commandBufferCount(), 1);
    effect->SetEnabled(false);
    // Checked without a draw in between: disabling the effect releases its parts at once.
    EXPECT_EQ(m_camera->commandBufferCount(), 0);
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), before);
    ExpectColor(Pixel(Draw(), 32, 32), glm::vec3(0.5f), "the wall, the effect disabled");
}

TEST_F(ImageEffectsTest, TheDepthTextureFollowsTheCamerasSize) {
    AddBox("Wall", {0, 0, 0}, {4, 2, 0.2f}, glm::vec4(0.5f, 0.5f, 0.5f, 1), Layer::sDefault);
    AddBox("Hidden", {0, 0, 2}, {0.6f, 0.6f, 0.6f}, glm::vec4(1, 0, 0, 1), Layer::sUnit);
    ImageEffectOcclusion* effect = AddOcclusion();
    Draw();
    ASSERT_NE(effect->depthMap(), nullptr);
    EXPECT_EQ(effect->depthMap()->width(), 64);
    const int inUse = RenderTexture::temporaryInUseCount();
    // A bigger picture, and a viewport of part of it.
    m_camera->SetTargetTexture(std::make_shared<RenderTexture>(128, 96, 24));
    // The same mix as in the first occlusion test, (0.2, 0.5, 0.8).
    const glm::vec3 tinted = glm::mix(glm::vec3(0.5f), glm::vec3(m_tint), m_tint.a);
    // Pixel (64, 48) is the middle of the new 128 × 96 picture, where the hidden box lies behind
    // the wall.
    ExpectColor(Pixel(Draw(), 64, 48), tinted, "the hidden character, picture resized");
    EXPECT_EQ(effect->depthMap()->width(), 128);
    EXPECT_EQ(effect->depthMap()->height(), 96);
    EXPECT_EQ(effect->occlusionMaterial->GetTexture("_DepthMap"), effect->depthMap());
    // An unchanged count means the 64-pixel map was given back when the larger one was taken.
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), inUse);
    m_camera->SetRect({0, 0, 0.5f, 1});
    Draw();
    // The map has the size of the viewport in pixels, not of the whole picture: half of 128 is 64,
    // and the height stays 96.
    EXPECT_EQ(effect->depthMap()->width(), 64);
    EXPECT_EQ(effect->depthMap()->height(), 96);
}

// A main camera with its two overlay cameras, and the built-in profile.
class PostProcessingWrapperTest : public ImageEffectsTest {
protected:
    // A culling mask has one bit per layer, so a layer number has to be shifted into its bit
    // before it can be combined with the others.
    static constexpr int kFightUnit = 1 << Layer::sFightUnit;

    PostProcessingWrapperTest() {
        // Added before any wrapper is created, because a wrapper takes its copy of the profile on
        // creation.
        engine::Resources::AddText(
            PostProcessingWrapper::kProfileName,
            R"({"bloom": {"enable": true, "intensity": 0.7, "threshold": 0.5, "radius": 4},
                "tonemapping": {"enable": false, "saturation": 1.5}})");
        m_fight = AddOverlay("FightCamera", Layer::mkUnit | kFightUnit);
        m_top = AddOverlay("TopCamera", Layer::mkTopCam);
        // The unit layer is in this mask and in the fight camera's. It lets the tests show that
        // removing an overlay's layers leaves the main camera's own in place.
        m_camera->SetCullingMask(Layer::mkDefault | Layer::mkUnit);
    }

    // The wrapper is given no pointer to the overlay and has to find it in the scene.
    Camera* AddOverlay(const char* name, int mask) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(m_camera->transform());
        Camera* camera = go->AddComponent<Camera>();
        camera->SetCullingMask(mask);
        return camera;
    }

    // The object's name is arbitrary because the wrapper renames it.
    PostProcessingWrapper* AddWrapper() {
        return GameObject::Create("anything")->AddComponent<PostProcessingWrapper>();
    }

    // Runs one frame of the runtime, in which the wrapper applies its switches to the cameras.
    void Frame() { m_runtime.Tick(); }

    Camera* m_fight = nullptr;
    Camera* m_top = nullptr;
};

TEST_F(PostProcessingWrapperTest, PutsACopyOfTheBuiltInProfileOnTheMainCamera) {
    PostProcessingWrapper* wrapper = AddWrapper();
    EXPECT_EQ(wrapper->gameObject()->name(), "PostProcessingWrapper");
    EXPECT_EQ(GameObject::Find("PostProcessingWrapper"), wrapper->gameObject());
    auto* stack = m_camera->gameObject()->GetComponent<engine::PostProcessingBehaviour>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack, wrapper->mainCameraPostProcessing());
    ASSERT_NE(wrapper->profile(), nullptr);
    // The stack and the wrapper share one profile object, so a change made through SetConfig needs
    // no second assignment.
    EXPECT_EQ(stack->profile(), wrapper->profile());
    EXPECT_TRUE(wrapper->profile()->bloom.enabled());
    EXPECT_FLOAT_EQ(wrapper->profile()->bloom.settings().intensity, 0.7f);
    EXPECT_FLOAT_EQ(wrapper->profile()->bloom.settings().softKnee, 0.5f);  // not in the file
    // The "tonemapping" group of the text controls the profile's colour grading, and its enable is
    // false there.
    EXPECT_FALSE(wrapper->profile()->colorGrading.enabled());
    // A second wrapper's copy is its own.
    PostProcessingWrapper* other = AddWrapper();
    // Setting 2 here would change the first wrapper's 0.7 if both worked on one shared profile.
    ASSERT_TRUE(other->SetConfig(R"({"bloom": {"intensity": 2}})"));
    EXPECT_FLOAT_EQ(wrapper->profile()->bloom.settings().intensity, 0.7f);
}

// Uses no fixture, because the fixture's constructor adds the very profile that has to be absent.
TEST(PostProcessingWrapperAlone, WithoutTheBuiltInProfileItDoesNothing) {
    testsupport::LogCapture log;
    engine::Runtime runtime;
    GameObject* go = GameObject::Create("Main Camera");
    go->SetTag("MainCamera");
    Camera* camera = go->AddComponent<Camera>();
    camera->SetCullingMask(1);
    GameObject::Create("FightCamera")->transform()->SetParent(go->transform());
    auto* wrapper = GameObject::Create("w")->AddComponent<PostProcessingWrapper>();
    EXPECT_EQ(wrapper->profile(), nullptr);
    EXPECT_EQ(go->GetComponent<engine::PostProcessingBehaviour>(), nullptr);
    // The text is valid JSON, yet it is refused for want of a profile, and the HDR switch keeps
    // its value.
    EXPECT_FALSE(wrapper->SetConfig(R"({"hdr": {"enable": false}})"));
    EXPECT_TRUE(wrapper->hdrEnable());
    runtime.Tick();
    EXPECT_TRUE(camera->allowHDR());
    EXPECT_EQ(camera->cullingMask(), 1);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "PostProcessingWrapper: no built-in profile \"PostProcessing\"; it "
                             "does nothing"));
}

TEST_F(PostProcessingWrapperTest, EveryFrameSwitchesTheStackHdrAndTheOverlayLayers) {
    PostProcessingWrapper* wrapper = AddWrapper();
    auto* stack = wrapper->mainCameraPostProcessing();
    // Starts at a value other than 0, so that the reset by the wrapper shows.
    engine::QualitySettings::SetAntiAliasing(4);
    // Only active overlays hand their layers to the main camera, so TopCam stays out of the first
    // mask.
    m_top->gameObject()->SetActive(false);
    Frame();
    EXPECT_EQ(engine::QualitySettings::antiAliasing(), 0);
    EXPECT_TRUE(stack->enabled());
    EXPECT_TRUE(m_camera->allowHDR());
    EXPECT_EQ(m_camera->cullingMask(), Layer::mkDefault | Layer::mkUnit | kFightUnit);
    m_top->gameObject()->SetActive(true);
    Frame();
    EXPECT_EQ(m_camera->cullingMask(),
              Layer::mkDefault | Layer::mkUnit | kFightUnit | Layer::mkTopCam);
    // The fight camera goes: its layers go, but the units layer was the main camera's own.
    m_fight->gameObject()->SetActive(false);
    Frame();
    EXPECT_EQ(m_camera->cullingMask(), Layer::mkDefault | Layer::mkUnit | Layer::mkTopCam);
    // Post-processing off: the stack and HDR go, the overlays' layers stay.
    ASSERT_TRUE(wrapper->SetConfig(R"({"global": {"enable": false}})"));
    Frame();
    EXPECT_FALSE(stack->enabled());
    EXPECT_FALSE(m_camera->allowHDR());
    // The hdr switch itself is still on, so the top camera's layer remains although allowHDR is
    // now off.
    EXPECT_EQ(m_camera->cullingMask(), Layer::mkDefault | Layer::mkUnit | Layer::mkTopCam);
    // HDR off: both overlays' layers come off, the main camera's own stay.
    m_fight->gameObject()->SetActive(true);
    ASSERT_TRUE(wrapper->SetConfig(R"({"global": {"enable": true}, "hdr": {"enable": false}})"));
    engine::QualitySettings::SetAntiAliasing(2);
    Frame();
    EXPECT_TRUE(stack->enabled());
    EXPECT_FALSE(m_camera->allowHDR());
    // The fight camera is active again, but with the hdr switch off its layers are not added. The
    // unit layer stays because the main camera had it from the start.
    EXPECT_EQ(m_camera->cullingMask(), Layer::mkDefault | Layer::mkUnit);
    // With HDR off the wrapper leaves anti-aliasing alone: 2 stays 2, whereas the 4 set earlier
    // became 0.
    EXPECT_EQ(engine::QualitySettings::antiAliasing(), 2);
}

TEST_F(PostProcessingWrapperTest, SwitchingPostProcessingChangesThePicture) {
    // The lamp's channels of 1, 1 and 0.9 lie above the profile's bloom threshold of 0.5, so it
    // glows beyond its edges.
    AddBox("Lamp", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, glm::vec4(1, 1, 0.9f, 1), Layer::sDefault);
    m_camera->SetDepthTextureMode(engine::kDepthTextureNone);
    PostProcessingWrapper* wrapper = AddWrapper();
    Frame();
    // Pixel returns a copy, so this value survives the next Draw() into the same picture.
    const glm::vec4 glow = Pixel(Draw(), 28, 32);  // beside the lamp
    ASSERT_TRUE(wrapper->SetConfig(R"({"global": {"enable": false}})"));
    // The frame carries the changed switch to the camera's stack, so it has to run before the
    // picture is drawn.
    Frame();
    const glm::vec4 plain = Pixel(Draw(), 28, 32);
    ExpectColor(plain, glm::vec3(0.0f), "beside the lamp, no post-processing");
    // The margin of 0.02 is about five steps of an 8-bit channel, more than rounding would
    // explain.
    EXPECT_GT(glow.r, plain.r + 0.02f) << "the bloom's glow beside the lamp";
}

TEST(PostProcessingConfig, AppliesOnlyTheKeysPresent) {
    engine::PostProcessingProfile profile;
    PostProcessingSwitches switches;
    std::string error;
    // The profile and the switches come in with their defaults, and a key missing from the text
    // leaves its field as it was.
    ASSERT_TRUE(PostProcessingConfig::Apply(
        R"({"global": {"enable": false}, "antialiasing": {"enable": true},
            "bloom": {"threshold": 0.5, "softKnee": 0.25}, "hdr": {"enable": false},
            "tonemapping": {"enable": true, "neutralWhiteLevel": 3, "hueShift": 30,
                            "contrast": 1.2}})",
        profile, &switches, &error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(switches.postProcessingEnable);
    EXPECT_FALSE(switches.hdrEnable);
    EXPECT_TRUE(profile.antialiasing.enabled());
    EXPECT_FALSE(profile.bloom.enabled());  // no "enable" in the group
    const engine::BloomSettings bloom = profile.bloom.settings();
    EXPECT_FLOAT_EQ(bloom.threshold, 0.5f);
    EXPECT_FLOAT_EQ(bloom.softKnee, 0.25f);
    // Compared with a default-constructed value, so the test still holds if the default changes.
    EXPECT_FLOAT_EQ(bloom.intensity, engine::BloomSettings{}.intensity);
    const engine::ColorGradingSettings grading = profile.colorGrading.settings();
    EXPECT_TRUE(profile.colorGrading.enabled());
    // One group of the text fills two groups of settings: neutralWhiteLevel goes to the
    // tonemapping part, hueShift and contrast to the basic part.
    EXPECT_FLOAT_EQ(grading.tonemapping.neutralWhiteLevel, 3.0f);
    EXPECT_FLOAT_EQ(grading.tonemapping.neutralBlackIn, 0.02f);
    EXPECT_FLOAT_EQ(grading.basic.hueShift, 30.0f);
    EXPECT_FLOAT_EQ(grading.basic.contrast, 1.2f);
    EXPECT_FLOAT_EQ(grading.basic.saturation, 1.0f);
}

TEST(PostProcessingConfig, RefusesWhatIsNotAJsonObjectAndSkipsValuesOfTheWrongKind) {
    struct Case {
        const char* text;
        bool accepted;
        const char* error;
    };
    // The first four texts are refused as a whole. A group of the wrong kind is skipped with no
    // message, while a wrong value inside a group is named in the error although the text is
    // accepted.
    const Case cases[] = {
        {"", false, "the text is not JSON"},
        {R"({"bloom": {"enable": true)", false, "the text is not JSON"},
        {R"([{"bloom": {"enable": true}}])", false, "the JSON is not an object"},
        {"12", false, "the JSON is not an object"},
        {R"({"bloom": 5, "hdr": [true]})", true, ""},
        {R"({"bloom": {"enable": "yes", "intensity": "2", "radius": 3}})", true,
         "not of their kind, left as they were: bloom.enable, bloom.intensity"},
    };
    for (const Case& c : cases) {
        engine::PostProcessingProfile profile;
        // Bloom is off in a fresh profile, so it is switched on here to show whether any of the
        // texts turns it off.
        profile.bloom.SetEnabled(true);
        PostProcessingSwitches switches;
        std::string error;
        EXPECT_EQ(PostProcessingConfig::Apply(c.text, profile, &switches, &error), c.accepted)
            << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(profile.bloom.enabled()) << c.text;
        // The default intensity: neither a refused text nor the string "2" may replace it.
        EXPECT_FLOAT_EQ(profile.bloom.settings().intensity, 0.5f) << c.text;
        EXPECT_TRUE(switches.hdrEnable) << c.text;
    }
}

TEST_F(PostProcessingWrapperTest, BadConfigurationIsAnErrorAndChangesNothing) {
    PostProcessingWrapper* wrapper = AddWrapper();
    // The text breaks off only after a complete bloom group, so an intensity of 3 would show if
    // values were applied before the whole text was parsed.
    EXPECT_FALSE(wrapper->SetConfig(R"({"bloom": {"intensity": 3}, "global": {"enable": fals)"));
    // The wrapper puts the parser's own error text into its log message.
    EXPECT_TRUE(m_log.Contains(engine::LogType::Error,
                               "PostProcessingWrapper.SetConfig: the text is not JSON; the "
                               "profile is unchanged"));
    EXPECT_FLOAT_EQ(wrapper->profile()->bloom.settings().intensity, 0.7f);
    EXPECT_TRUE(wrapper->postProcessingEnable());
}

}  // namespace
