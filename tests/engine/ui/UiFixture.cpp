/*
 * Puts each UI test on a 1280 × 720 screen, builds canvases and rectangles for it, and compares
 * vectors component by component within a tolerance.
 */
#include "tests/engine/ui/UiFixture.h"

#include "engine/app/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/GraphicRaycaster.h"

namespace enginetest {

using namespace engine;

UiTest::UiTest() {
    Screen::SetResolution(1280, 720);
}

Canvas* UiTest::MakeCanvas(const std::string& name, int sortingOrder, Camera* camera) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(5);
    go->AddComponent<RectTransform>();
    auto* canvas = go->AddComponent<Canvas>();
    canvas->SetSortingOrder(sortingOrder);
    // Without a camera the render mode stays at the component's default. With one, the mode and
    // the camera are set together.
    if (camera != nullptr) {
        canvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
        canvas->SetWorldCamera(camera);
    }
    go->AddComponent<GraphicRaycaster>();
    return canvas;
}

RectTransform* UiTest::MakeRect(const std::string& name, RectTransform* parent, glm::vec2 position,
                                glm::vec2 size) {
    RectTransform* rt = RectTransform::Create(name, parent);
    // With both anchors on one point, the size delta is the size itself: position {100, 50} with
    // size {200, 100} covers 100 to 300 across and 50 to 150 up.
    rt->SetAnchors({0, 0}, {0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return rt;
}

void ExpectVec2Near(glm::vec2 actual, glm::vec2 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void ExpectVec3Near(const glm::vec3& actual, const glm::vec3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace enginetest
