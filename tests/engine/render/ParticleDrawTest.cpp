/*
 * Draws particle systems into small pictures and compares single pixels, first in a 3D scene and
 * then among UI canvases. AddSystem makes a system with one motionless particle, so the place and
 * colour to expect can be worked out by hand. Nothing is emitted until a test calls Simulate,
 * which therefore comes before the draw that should show the particle. The scene tests cover
 * facing, order and depth; the UI tests cover the order against a canvas and clipping by a mask.
 */
#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"

#include "tests/engine/render/RenderFixture.h"
#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

// A system of one still particle at its origin, drawn by a renderer of that material.
ParticleSystem* AddSystem(const char* name, Transform* parent, glm::vec3 at, float size,
                          glm::vec4 color, std::shared_ptr<Material> material = nullptr) {
    // The object stays inactive while it is set up, so the system first becomes active with its
    // final settings. No rate and a burst of one give exactly one particle; zero speed keeps it at
    // the emitter, and a lifetime of 10 outlasts the short Simulate calls. The parent's layer is
    // copied because the UI camera draws by layer. Without a material the renderer keeps what it
    // has by default.
    GameObject* go = GameObject::Create(name);
    go->SetActive(false);
    if (parent != nullptr) {
        go->transform()->SetParent(parent, false);
        go->SetLayer(parent->gameObject()->layer());
    }
    go->transform()->SetLocalPosition(at);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->loop = false;
    ps->rateOverTime = 0.0f;
    ps->burstCount = 1;
    ps->startSpeed = {0.0f, 0.0f};
    ps->startSize = {size, size};
    ps->startLifetime = {10.0f, 10.0f};
    ps->startColor = color;
    ps->randomSeed = 3;
    auto* renderer = go->AddComponent<ParticleSystemRenderer>();
    if (material != nullptr) {
        renderer->SetSharedMaterial(std::move(material));
    }
    go->SetActive(true);
    return ps;
}

bool Near(glm::vec4 a, glm::vec4 b) {
    // The distance covers alpha as well as colour. A limit of 0.02 allows about 5 of 255 steps
    // when one channel differs.
    return glm::length(a - b) < 0.02f;
}

class ParticleDrawTest : public RenderTest {};

TEST_F(ParticleDrawTest, AParticleShowsAtItsEmitterOnceTheSystemPlays) {
    const glm::vec4 background{0.1f, 0.1f, 0.1f, 1.0f};
    ParticleSystem* ps = AddSystem("Sparks", nullptr, {0.3f, 0.0f, 0.0f}, 1.0f, {1, 0, 0, 1},
                                   MakeMaterial("Particles/Alpha Blended"));
    EXPECT_TRUE(Near(Draw().GetTexel(32 + 3, 32), background)) << "nothing emitted yet";
    ps->Simulate(0.01f);
    ASSERT_EQ(ps->particleCount(), 1);
    // 3 in front, 18.5 pixels a unit: the emitter 5.5 pixels right of the centre, the
    // particle 18.5 across.
    EXPECT_TRUE(Near(Draw().GetTexel(37, 32), {1, 0, 0, 1})) << "solid in the middle";
    // m_picture holds the frame that Draw just made, so several pixels can be checked without
    // drawing again.
    EXPECT_TRUE(Near(m_picture->GetTexel(3, 32), background)) << "only around the emitter";
    // This pixel is about 7 from the particle's centre, with the quad's edge at about 9, so it
    // lies in the fading part.
    const glm::vec4 rim = m_picture->GetTexel(37 + 7, 32);
    EXPECT_GT(rim.r, background.r + 0.05f) << "the soft rim still tints";
    EXPECT_LT(rim.r, 0.9f) << "and fades out";
    // The particle moves with its node, and goes with Clear.
    ps->transform()->SetPosition({-0.3f, 0.0f, 0.0f});
    EXPECT_TRUE(Near(Draw().GetTexel(26, 32), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(m_picture->GetTexel(40, 32), background));
    ps->Clear();
    EXPECT_TRUE(Near(Draw().GetTexel(26, 32), background));
}

TEST_F(ParticleDrawTest, QuadsFaceTheCameraWhereverItLooksFrom) {
    ParticleSystem* ps = AddSystem("Sparks", nullptr, {0, 0, 0}, 1.0f, {0, 1, 0, 1});
    ps->Simulate(0.01f);
    // From the side a flat quad in the xy plane would be an edge; a billboard is still whole.
    m_camera->transform()->SetPosition({-3, 0, 0});
    // A yaw of 90 degrees turns the view from +z to +x, so from x = -3 the camera looks at the
    // origin.
    m_camera->transform()->SetEulerAngles({0, 90, 0});
    EXPECT_TRUE(Near(Draw().GetTexel(32, 32), {0, 1, 0, 1}));
    EXPECT_TRUE(Near(m_picture->GetTexel(32 + 3, 32), {0, 1, 0, 1}));
}

TEST_F(ParticleDrawTest, SortingOrderDecidesWhichSystemIsOnTop) {
    // The far one is red; drawn by sorting order first, distance only among equals.
    struct Case {
        int nearOrder, farOrder;
        glm::vec4 expected;
    } cases[] = {
        {0, 0, {0, 1, 0, 1}},  // the nearer last
        {0, 1, {1, 0, 0, 1}},  // the far one ordered over it
        {2, 1, {0, 1, 0, 1}},
    };
    // Both particles cover the centre pixel, so its colour tells which was drawn last. The systems
    // are destroyed at once at the end of a round, or they would show up in the next round's
    // picture.
    for (const Case& c : cases) {
        ParticleSystem* nearSystem = AddSystem("Near", nullptr, {0, 0, -1}, 0.6f, {0, 1, 0, 1});
        ParticleSystem* farSystem = AddSystem("Far", nullptr, {0, 0, 1}, 1.5f, {1, 0, 0, 1});
        nearSystem->Simulate(0.01f);
        farSystem->Simulate(0.01f);
        nearSystem->gameObject()->GetComponent<ParticleSystemRenderer>()->SetSortingOrder(
            c.nearOrder);
        farSystem->gameObject()->GetComponent<ParticleSystemRenderer>()->SetSortingOrder(
            c.farOrder);
        EXPECT_TRUE(Near(Draw().GetTexel(32, 32), c.expected))
            << "near " << c.nearOrder << ", far " << c.farOrder;
        DestroyImmediate(nearSystem->gameObject());
        DestroyImmediate(farSystem->gameObject());
    }
}

TEST_F(ParticleDrawTest, ParticlesRespectTheDepthOfOpaqueGeometry) {
    AddMesh("Wall", QuadMesh(), MakeMaterial("Unlit", {0, 0, 1, 1}), {0, 0, 0});
    // The particle is larger than in the other scene tests and stays on the camera's axis, so only
    // its depth against the wall changes between the two draws.
    ParticleSystem* behind = AddSystem("Behind", nullptr, {0, 0, 1}, 3.0f, {1, 0, 0, 1});
    behind->Simulate(0.01f);
    EXPECT_TRUE(Near(Draw().GetTexel(32, 32), {0, 0, 1, 1})) << "hidden by the wall";
    behind->transform()->SetPosition({0, 0, -1});
    EXPECT_TRUE(Near(Draw().GetTexel(32, 32), {1, 0, 0, 1})) << "in front of it";
}

// A window camera as the window manager makes it, drawing canvases of the UI layer.
class ParticleUiDrawTest : public UiTest {
protected:
    // The culling mask has just bit 5 set, so objects on other layers are not drawn. The canvas
    // gets sorting order 4, which the particle orders in the tests are measured against. With a
    // 192 by 108 screen, one canvas unit is one pixel, so positions in the tests can be read as
    // pixels.
    ParticleUiDrawTest() {
        Screen::SetResolution(192, 108);
        GameObject* go = GameObject::Create("UICamera");
        m_camera = go->AddComponent<Camera>();
        m_camera->SetOrthographic(true);
        m_camera->SetOrthographicSize(1.0f);
        m_camera->SetNearClipPlane(0.0f);
        m_camera->SetCullingMask(1 << 5);
        m_camera->SetClearFlags(CameraClearFlags::SolidColor);
        m_camera->SetBackgroundColor({0, 0, 0, 1});
        m_canvas = MakeCanvas("Window", 4, m_camera);
        m_canvas->SetPlaneDistance(100.0f);
    }

    // The canvases are brought up to date first, so that changes made since the last frame are in
    // the picture. Tests keep the returned reference and read it after later calls, which relies
    // on each call drawing into the same screen texture.
    const RenderTexture& DrawScreen() {
        Canvas::ForceUpdateCanvases();
        auto screen = SceneRenderer::ScreenTexture();
        SceneRenderer::RenderScreen(*screen);
        return *screen;
    }

    Camera* m_camera = nullptr;
    Canvas* m_canvas = nullptr;
};

TEST_F(ParticleUiDrawTest, ASystemOrderedAboveTheCanvasDrawsOverItsWindow) {
    RectTransform* panel = MakeRect("Panel", RectOf(m_canvas), {0, 0}, {192, 108});
    panel->gameObject()->AddComponent<Image>()->SetColor({1, 0, 0, 1});
    // In canvas units: at the screen's centre, 40 across.
    ParticleSystem* ps = AddSystem("Effect", panel->transform(), {96, 54, 0}, 40.0f, {0, 1, 0, 1});
    ps->Simulate(0.01f);
    auto* renderer = ps->gameObject()->GetComponent<ParticleSystemRenderer>();
    // Only an order above the canvas's 4 puts the effect on top. At an equal order the canvas
    // covers it, as it does at -3. The pixel at 96 + 30 is outside the particle, which reaches 20
    // from the centre.
    struct Case {
        int order;
        glm::vec4 centre;
    } cases[] = {{5, {0, 1, 0, 1}}, {4, {1, 0, 0, 1}}, {-3, {1, 0, 0, 1}}};
    for (const Case& c : cases) {
        renderer->SetSortingOrder(c.order);
        const RenderTexture& screen = DrawScreen();
        EXPECT_TRUE(Near(screen.GetTexel(96, 54), c.centre)) << "order " << c.order;
        EXPECT_TRUE(Near(screen.GetTexel(96 + 30, 54), {1, 0, 0, 1})) << "the panel around it";
    }
}

TEST_F(ParticleUiDrawTest, AMaskClipsTheGraphicsAndMaskedParticlesUnderIt) {
    RectTransform* window = MakeRect("Mask", RectOf(m_canvas), {60, 30}, {60, 40});
    window->gameObject()->AddComponent<Image>()->SetColor({0, 0, 1, 1});
    auto* mask = window->gameObject()->AddComponent<Mask>();
    // The image is placed relative to the mask, so it spans 20 to 160 across and 10 to 90 up,
    // while the mask spans 60 to 120 and 30 to 70. The pixels tested outside the mask are still
    // inside the image, so black there comes from clipping.
    RectTransform* big = MakeRect("Big", window, {-40, -20}, {140, 80});
    big->gameObject()->AddComponent<Image>()->SetColor({1, 0, 0, 1});
    const RenderTexture& screen = DrawScreen();
    EXPECT_TRUE(Near(screen.GetTexel(90, 50), {1, 0, 0, 1})) << "inside the mask";
    EXPECT_TRUE(Near(screen.GetTexel(61, 31), {1, 0, 0, 1})) << "its first pixel";
    EXPECT_TRUE(Near(screen.GetTexel(59, 50), {0, 0, 0, 1})) << "left of it";
    EXPECT_TRUE(Near(screen.GetTexel(90, 71), {0, 0, 0, 1})) << "above it";
    EXPECT_TRUE(Near(screen.GetTexel(121, 50), {0, 0, 0, 1})) << "right of it";

    // A masked effect larger than the window; the big image out of the way.
    big->gameObject()->SetActive(false);
    // The centre (30, 20) in the window is (90, 50) on the screen. With a size of 120 the quad
    // starts at x = 30, so the pixel at x = 50 lies within it and is dark only because of the
    // mask.
    ParticleSystem* ps = AddSystem("Effect", window->transform(), {30, 20, 0}, 120.0f, {0, 1, 0, 1},
                                   MakeMaterial("UI/ParticleMask"));
    ps->gameObject()->GetComponent<ParticleSystemRenderer>()->SetSortingOrder(5);
    ps->Simulate(0.01f);
    EXPECT_TRUE(Near(DrawScreen().GetTexel(90, 50), {0, 1, 0, 1})) << "inside";
    EXPECT_TRUE(Near(screen.GetTexel(50, 50), {0, 0, 0, 1})) << "clipped outside";
    // The mask's own graphic may be hidden; it still clips.
    mask->SetShowMaskGraphic(false);
    // Stopping this way also removes the live particle. With the big image inactive and the mask's
    // graphic hidden, the background is all that is left. Play and Simulate then emit the burst
    // again.
    ps->Stop(true, true);
    EXPECT_TRUE(Near(DrawScreen().GetTexel(90, 50), {0, 0, 0, 1})) << "no window drawn";
    ps->Play();
    ps->Simulate(0.01f);
    EXPECT_TRUE(Near(DrawScreen().GetTexel(90, 50), {0, 1, 0, 1}));
    EXPECT_TRUE(Near(screen.GetTexel(50, 50), {0, 0, 0, 1}));
    // With the mask off, what tests its stencil finds nothing written: it draws nothing.
    mask->SetEnabled(false);
    // The window is blue again although its graphic was set to hidden, because that setting works
    // only while the mask is enabled.
    EXPECT_TRUE(Near(DrawScreen().GetTexel(90, 50), {0, 0, 1, 1}));
    EXPECT_TRUE(Near(screen.GetTexel(50, 50), {0, 0, 0, 1}));
}

TEST_F(ParticleUiDrawTest, AStencilTestingMaterialIsClippedToo) {
    RectTransform* window = MakeRect("Mask", RectOf(m_canvas), {60, 30}, {60, 40});
    window->gameObject()->AddComponent<Mask>()->SetShowMaskGraphic(false);
    window->gameObject()->AddComponent<Image>();
    auto material = MakeMaterial("Particles/Additive");
    // A particle material that is not the mask shader is clipped as well once this property is 3.
    // The test keeps its pointer to the material, so the change to 8 further down reaches the
    // renderer without building the system again.
    material->SetFloat("_StencilComp", 3.0f);
    ParticleSystem* ps =
        AddSystem("Effect", window->transform(), {30, 20, 0}, 200.0f, {0, 1, 0, 1}, material);
    ps->gameObject()->GetComponent<ParticleSystemRenderer>()->SetSortingOrder(5);
    ps->Simulate(0.01f);
    const RenderTexture& screen = DrawScreen();
    EXPECT_TRUE(Near(screen.GetTexel(90, 50), {0, 1, 0, 1}));
    EXPECT_TRUE(Near(screen.GetTexel(45, 50), {0, 0, 0, 1}));
    // Another comparison is not the mask's test: drawn whole.
    material->SetFloat("_StencilComp", 8.0f);
    EXPECT_TRUE(Near(DrawScreen().GetTexel(45, 50), {0, 1, 0, 1}));
}

}  // namespace
