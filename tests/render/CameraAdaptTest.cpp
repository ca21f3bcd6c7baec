/*
 * Checks how cameras are fitted to 16:9, first as plain arithmetic through FitFor and then on live
 * components. A CameraAdapt acts as soon as it becomes active: it sets the rect and aspect of the
 * camera on its object, makes or removes the one shared black camera, and disables itself. The
 * camera therefore has to be added before it, and its settings have to be changed while the object
 * is inactive.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"

#include "render/CameraAdapt.h"
#include "tests/support/LogCapture.h"

namespace {

TEST(CameraAdapt, FitsTheViewportTo16By9) {
    struct Case {
        const char* what;
        float w, h;
        bool blackEdge;
        const char* model;
        engine::Rect viewport;
        float aspect;
        bool blackCamera;
    };
    // 16:9 fills 1.7778 / 2 = 0.8889 of a 2:1 screen, which leaves 0.0556 on each side.
    const float wide = (1.0f - 0.8888889f) / 2.0f;  // 2:1 screen: side bars
    const float tall = (1.0f - 0.75f) / 2.0f;       // 4:3 screen: 1.3333/1.7778 of the height
    // 1800 × 1000 is 1.8, only 0.022 away from 1.7778, so it keeps the full viewport and its own
    // aspect. The notched model gets a fixed viewport and keeps the screen's aspect of about
    // 2.165. A screen of size 0 falls back to 16:9, as no ratio can be formed from it.
    const Case cases[] = {
        {"exactly 16:9", 1920, 1080, true, "headless", {0, 0, 1, 1}, 16.0f / 9.0f, false},
        {"within 0.1", 1800, 1000, true, "headless", {0, 0, 1, 1}, 1.8f, false},
        {"2:1", 2000, 1000, true, "headless", {wide, 0, 1 - 2 * wide, 1}, 16.0f / 9.0f, true},
        {"4:3", 1024, 768, true, "headless", {0, tall, 1, 1 - 2 * tall}, 16.0f / 9.0f, true},
        {"no bars", 2000, 1000, false, "headless", {0, 0, 1, 1}, 2.0f, false},
        {"notched phone",
         2436,
         1125,
         true,
         "iPhone10,3",
         {0.03f, 0.06f, 0.94f, 0.94f},
         2436.0f / 1125.0f,
         true},
        {"no screen", 0, 0, true, "headless", {0, 0, 1, 1}, 16.0f / 9.0f, false},
    };
    for (const Case& c : cases) {
        const CameraAdapt::Fit fit = CameraAdapt::FitFor(c.w, c.h, c.blackEdge, c.model);
        EXPECT_NEAR(fit.viewport.x, c.viewport.x, 1e-4f) << c.what;
        EXPECT_NEAR(fit.viewport.y, c.viewport.y, 1e-4f) << c.what;
        EXPECT_NEAR(fit.viewport.width, c.viewport.width, 1e-4f) << c.what;
        EXPECT_NEAR(fit.viewport.height, c.viewport.height, 1e-4f) << c.what;
        EXPECT_NEAR(fit.aspect, c.aspect, 1e-4f) << c.what;
        EXPECT_EQ(fit.blackCamera, c.blackCamera) << c.what;
    }
    EXPECT_NEAR(wide, 0.0556f, 1e-4f);
}

TEST(CameraAdapt, ActsOnceOnItsCameraAndKeepsOneBlackCamera) {
    testsupport::LogCapture log;
    engine::Runtime runtime;
    // Set before the component is added, because the fit is worked out at that moment.
    engine::Screen::SetResolution(2000, 1000);
    engine::GameObject* go = engine::GameObject::Create("Scene Camera");
    auto* camera = go->AddComponent<engine::Camera>();
    auto* adapt = go->AddComponent<CameraAdapt>();
    EXPECT_FALSE(adapt->enabled());
    EXPECT_NEAR(camera->rect().x, 0.0556f, 1e-4f);
    EXPECT_NEAR(camera->aspect(), 16.0f / 9.0f, 1e-4f);
    engine::Camera* black = CameraAdapt::blackCamera();
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->gameObject()->name(), "Black Camera For Adapt");
    // With no layer in its mask and a solid black clear, this camera draws no objects and only
    // supplies the colour of the bars.
    EXPECT_EQ(black->depth(), -100.0f);
    EXPECT_EQ(black->cullingMask(), 0);
    EXPECT_EQ(black->clearFlags(), engine::CameraClearFlags::SolidColor);
    EXPECT_EQ(black->backgroundColor(), glm::vec4(0, 0, 0, 1));

    // Enabled again it does nothing: the viewport set by hand stays.
    camera->SetRect({0, 0, 1, 1});
    adapt->SetEnabled(true);
    EXPECT_EQ(camera->rect().x, 0.0f);

    // A second camera shares the black one; one without bars takes it away.
    engine::GameObject* other = engine::GameObject::Create("Other Camera");
    other->AddComponent<engine::Camera>();
    other->AddComponent<CameraAdapt>();
    EXPECT_EQ(CameraAdapt::blackCamera(), black);
    engine::GameObject* plain = engine::GameObject::Create("Plain Camera");
    // On an active object AddComponent would act at once, with enableBlackEdge still at its
    // default; inactive, the flag can be set first.
    plain->SetActive(false);
    plain->AddComponent<engine::Camera>();
    plain->AddComponent<CameraAdapt>()->enableBlackEdge = false;
    plain->SetActive(true);
    EXPECT_EQ(CameraAdapt::blackCamera(), nullptr);
}

}  // namespace
