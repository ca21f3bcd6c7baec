/*
 * Checks how anchors, pivot, size delta and anchored position turn into rectangles, and how
 * canvases map their units to the screen. The first tests use a plain 200 × 100 parent without a
 * canvas, so world positions can be worked out by hand. Later ones add overlay and camera canvases
 * and the scaler, where the scale factor links canvas units with pixels. Geometry is expected to
 * be current right after a setter; a changed screen resolution, by contrast, is given a frame to
 * reach existing canvases. Two tests also take the values through Instantiate, from a live object
 * and from a parsed template.
 */
#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/render/Camera.h"
#include "engine/resources/Template.h"
#include "engine/scene/Instantiate.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"

#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

using UiRectTest = UiTest;

void ExpectRect(const Rect& actual, const Rect& expected) {
    // The x and y of a rectangle are its lower-left corner measured from its own pivot, not from
    // the parent.
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.width, expected.width, 1e-4f);
    EXPECT_NEAR(actual.height, expected.height, 1e-4f);
}

// A parent of 200 × 100 centred on its pivot: its rectangle runs from (-100, -50).
RectTransform* MakeParent() {
    RectTransform* parent = RectTransform::Create("Parent");
    parent->SetSizeDelta({200, 100});
    return parent;
}

TEST_F(UiRectTest, AnchorsPivotAndSizeDeltaPlaceTheRectangle) {
    struct Case {
        const char* name;
        glm::vec2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        Rect rect;
        glm::vec2 localPosition;
    };
    // The size is the anchor span times the parent's size, plus the size delta. The rectangle
    // starts at minus pivot times size. The local position is the point between the anchors chosen
    // by the pivot, plus the anchored position. For the last case the width is 0.5 × 200 + 10 =
    // 110, and with a pivot of 0 the reference point is the lower anchor: -100 + 0.25 × 200 = -50.
    const Case cases[] = {
        {"centred",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {50, 20},
         {0, 0},
         {-25, -10, 50, 20},
         {0, 0}},
        {"stretched with insets",
         {0, 0},
         {1, 1},
         {.5f, .5f},
         {-20, -10},
         {0, 0},
         {-90, -45, 180, 90},
         {0, 0}},
        {"bottom-left corner",
         {0, 0},
         {0, 0},
         {0, 0},
         {30, 40},
         {5, 6},
         {0, 0, 30, 40},
         {-95, -44}},
        {"top-right corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {30, 40},
         {-5, -6},
         {-30, -40, 30, 40},
         {95, 44}},
        {"top bar", {0, 1}, {1, 1}, {.5f, 1}, {0, 20}, {0, 0}, {-100, -20, 200, 20}, {0, 50}},
        {"middle half, pivot low-left",
         {.25f, 0},
         {.75f, 1},
         {0, 0},
         {10, 0},
         {0, 0},
         {0, 0, 110, 100},
         {-50, -50}},
    };
    RectTransform* parent = MakeParent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* rt = RectTransform::Create(c.name, parent);
        rt->SetAnchors(c.anchorMin, c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetSizeDelta(c.sizeDelta);
        rt->SetAnchoredPosition(c.anchoredPosition);
        ExpectRect(rt->rect(), c.rect);
        ExpectVec2Near(glm::vec2(rt->transform()->localPosition()), c.localPosition);
        // The anchored position is read back as well, to see that placing the transform did not
        // alter it.
        ExpectVec2Near(rt->anchoredPosition(), c.anchoredPosition);
    }
}

TEST_F(UiRectTest, OffsetsAreTheCornersFromTheAnchors) {
    RectTransform* rt = RectTransform::Create("R", MakeParent());
    rt->SetAnchors({0, 0}, {1, 1});
    rt->SetOffsetMin({10, 5});
    rt->SetOffsetMax({-30, -15});
    ExpectVec2Near(rt->offsetMin(), {10, 5});
    ExpectVec2Near(rt->offsetMax(), {-30, -15});
    // The offsets move the edges inwards by 10 and 30 across and by 5 and 15 up: 200 - 40 = 160
    // and 100 - 20 = 80.
    ExpectVec2Near(rt->size(), {160, 80});
    glm::vec3 corners[4];
    rt->GetWorldCorners(corners);
    // Corner 0 is the lower-left, at -100 + 10 and -50 + 5; corner 2 is the upper-right, at 100 -
    // 30 and 50 - 15.
    ExpectVec3Near(corners[0], {-90, -45, 0});
    ExpectVec3Near(corners[2], {70, 35, 0});
}

TEST_F(UiRectTest, ChildrenKeepTheirAnchoredPositionWhenTheParentChanges) {
    RectTransform* parent = MakeParent();
    RectTransform* corner = RectTransform::Create("Corner", parent);
    corner->SetAnchors({1, 1}, {1, 1});
    corner->SetAnchoredPosition({-5, -6});
    RectTransform* fill = RectTransform::Create("Fill", parent);
    fill->SetAnchors({0, 0}, {1, 1});
    fill->SetSizeDelta({-20, -20});
    RectTransform* inner = RectTransform::Create("Inner", fill);
    inner->SetAnchors({0, 0}, {0, 0});
    inner->SetAnchoredPosition({3, 4});

    parent->SetSizeDelta({400, 200});
    ExpectVec2Near(corner->anchoredPosition(), {-5, -6});
    // The parent's upper-right corner is now at (200, 100), and the child stays 5 and 6 inside it.
    ExpectVec2Near(glm::vec2(corner->transform()->localPosition()), {195, 94});
    ExpectVec2Near(fill->size(), {380, 180});
    // The change has to pass through "Fill" to its own child: Fill is now 380 × 180 with its
    // lower-left corner at (-190, -90), and (3, 4) from there is (-187, -86).
    ExpectVec2Near(glm::vec2(inner->transform()->localPosition()), {-187, -86});

    // Moving the pivot moves the rectangle, not the anchored position.
    parent->SetPivot({0, 0});
    ExpectRect(parent->rect(), {0, 0, 400, 200});
    // With the pivot at its lower-left corner the parent's rectangle runs from 0 to 400, so the
    // same corner is now at (400, 200) in local terms and the child at (395, 194).
    ExpectVec2Near(glm::vec2(corner->transform()->localPosition()), {395, 194});
    ExpectVec2Near(inner->anchoredPosition(), {3, 4});
}

TEST_F(UiRectTest, SizeWithCurrentAnchorsKeepsAnchorsAndPivotPlace) {
    RectTransform* parent = MakeParent();
    RectTransform* rt = RectTransform::Create("R", parent);
    rt->SetAnchors({0, 0}, {1, 1});
    rt->SetPivot({0.25f, 0.5f});
    rt->SetSizeDelta({-20, -10});
    rt->SetAnchoredPosition({7, 3});
    // The world position of a transform is that of its pivot, so it shows whether resizing moved
    // the rectangle.
    const glm::vec3 pivotBefore = rt->transform()->position();

    rt->SetSizeWithCurrentAnchors(RectAxis::Horizontal, 50);
    rt->SetSizeWithCurrentAnchors(RectAxis::Vertical, 10);
    ExpectVec2Near(rt->size(), {50, 10});
    // The anchors still span the whole parent, so the size delta has to make up the difference: 50
    // - 200 = -150 and 10 - 100 = -90.
    ExpectVec2Near(rt->sizeDelta(), {-150, -90});
    ExpectVec2Near(rt->anchorMin(), {0, 0});
    ExpectVec2Near(rt->anchorMax(), {1, 1});
    ExpectVec2Near(rt->anchoredPosition(), {7, 3});
    ExpectVec3Near(rt->transform()->position(), pivotBefore);
    // Resizing happens around the pivot: a quarter of the 50 lies to its left, -12.5, and half of
    // the 10 below it, -5.
    ExpectRect(rt->rect(), {-12.5f, -5, 50, 10});
}

TEST_F(UiRectTest, InsetFromAParentEdge) {
    RectTransform* parent = MakeParent();
    RectTransform* rt = RectTransform::Create("R", parent);
    // Each call fixes one axis and must leave the other alone, so two calls place the rectangle
    // fully: y from 10 to 40, then x from 55 to 95.
    rt->SetInsetAndSizeFromParentEdge(RectEdge::Top, 10, 30);
    rt->SetInsetAndSizeFromParentEdge(RectEdge::Right, 5, 40);
    glm::vec3 corners[4];
    rt->GetWorldCorners(corners);
    ExpectVec3Near(corners[2], {95, 40, 0});  // top-right: 5 from the right, 10 from the top
    ExpectVec3Near(corners[0], {55, 10, 0});
}

TEST_F(UiRectTest, SetParentKeepsWorldPlaceOrLocalValues) {
    RectTransform* a = MakeParent();
    RectTransform* b = RectTransform::Create("B");
    b->SetSizeDelta({50, 50});
    b->transform()->SetPosition({300, 0, 0});
    RectTransform* child = RectTransform::Create("Child", a);
    child->SetAnchors({0, 0}, {0, 0});
    child->SetAnchoredPosition({10, 10});

    // With false the anchored position is kept and the world place changes. B is 50 × 50 around
    // (300, 0), so its lower-left corner is at (275, -25) and the child goes to (285, -15).
    child->SetParent(b->transform(), false);
    ExpectVec2Near(child->anchoredPosition(), {10, 10});
    ExpectVec3Near(child->transform()->position(), {300 - 25 + 10, -25 + 10, 0});

    const glm::vec3 world = child->transform()->position();
    // With true the world place is kept instead. Seen from the lower-left corner of `a` at (-100,
    // -50), that point is 385 to the right and 35 up, so the local values have to be worked out
    // anew.
    child->SetParent(a->transform(), true);
    ExpectVec3Near(child->transform()->position(), world);
}

TEST_F(UiRectTest, TemplateFieldsRoundTrip) {
    RectTransform* parent = MakeParent();
    RectTransform* rt = RectTransform::Create("R", parent);
    rt->SetAnchors({0, 0.5f}, {1, 0.5f});
    rt->SetPivot({0, 1});
    rt->SetSizeDelta({-10, 30});
    rt->SetAnchoredPosition({4, -2});
    // The parent is copied, not the child alone, because the child's stretched width depends on
    // it: 200 - 10 = 190.
    GameObject* copy = Instantiate(*parent->gameObject());
    ASSERT_NE(copy, nullptr);
    RectTransform* copied = RectTransform::Of(copy->transform()->GetChild(0));
    ASSERT_NE(copied, nullptr);
    ExpectVec2Near(copied->anchorMin(), {0, 0.5f});
    ExpectVec2Near(copied->anchorMax(), {1, 0.5f});
    ExpectVec2Near(copied->pivot(), {0, 1});
    ExpectVec2Near(copied->sizeDelta(), {-10, 30});
    ExpectVec2Near(copied->anchoredPosition(), {4, -2});
    // Equal fields are not enough; the rectangle derived from them under the copied parent must
    // match too, {0, -30, 190, 30}.
    ExpectRect(copied->rect(), rt->rect());
}

TEST_F(UiRectTest, RootCanvasIsTheScreenInCanvasUnits) {
    Screen::SetResolution(2560, 1440);
    Canvas* canvas = MakeCanvas("Root");
    canvas->SetScaleFactor(2);
    RectTransform* root = RectOf(canvas);
    // The canvas is the screen divided by the scale factor: 2560 / 2 by 1440 / 2.
    ExpectVec2Near(root->size(), {1280, 720});
    RectTransform* rt = MakeRect("R", root, {100, 50}, {200, 100});
    RectTransform* inner = MakeRect("Inner", rt, {10, 10}, {20, 20});
    glm::vec3 corners[4];
    rt->GetWorldCorners(corners);
    // Overlay world coordinates are screen pixels.
    ExpectVec3Near(corners[0], {200, 100, 0});
    // Canvas units double into pixels: the far corner at (100 + 200, 50 + 100) becomes (600, 300).
    ExpectVec3Near(corners[2], {600, 300, 0});
    inner->GetWorldCorners(corners);
    // Offsets add up in canvas units before the scale applies: (100 + 10, 50 + 10) × 2 = (220,
    // 120).
    ExpectVec3Near(corners[0], {220, 120, 0});
    ExpectVec3Near(corners[2], {260, 160, 0});

    // A new screen size reaches the canvas at the end of the frame; anchored children
    // keep their place from the canvas's lower-left corner.
    Screen::SetResolution(1920, 1080);
    Frames(1);
    ExpectVec2Near(root->size(), {960, 540});
    rt->GetWorldCorners(corners);
    // The factor is still 2, so the canvas shrinks in units to 960 × 540 while the rectangle
    // remains at the same pixels.
    ExpectVec3Near(corners[0], {200, 100, 0});
}

TEST_F(UiRectTest, CameraCanvasProjectsBackToItsPixels) {
    struct Case {
        const char* name;
        bool orthographic;
        glm::vec3 cameraPosition;
        glm::vec3 cameraEuler;
        float planeDistance;
    };
    // The cameras differ in position, rotation, projection and plane distance, yet the expected
    // pixels are the same for all three: the canvas has to fill the view of whichever camera it is
    // given.
    const Case cases[] = {
        {"window camera", true, {0, 0, 0}, {0, 0, 0}, 500},
        {"turned orthographic", true, {10, -4, 3}, {20, 35, 5}, 50},
        {"perspective", false, {1, 2, 3}, {-10, 80, 0}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* camGo = GameObject::Create(std::string("Camera ") + c.name);
        auto* camera = camGo->AddComponent<Camera>();
        camera->SetOrthographic(c.orthographic);
        camera->SetOrthographicSize(16.0f / 9.0f);
        camera->SetNearClipPlane(0);
        camGo->transform()->SetPosition(c.cameraPosition);
        camGo->transform()->SetEulerAngles(c.cameraEuler);
        Canvas* canvas = MakeCanvas(std::string("Canvas ") + c.name, 0, camera);
        canvas->SetPlaneDistance(c.planeDistance);
        canvas->SetScaleFactor(0.5f);
        RectTransform* rt = MakeRect("R", RectOf(canvas), {100, 50}, {200, 100});
        glm::vec3 corners[4];
        rt->GetWorldCorners(corners);
        // At a factor of 0.5, the corner at (100, 50) units is pixel (50, 25) and the one at (300,
        // 150) is (150, 75).
        ExpectVec2Near(glm::vec2(camera->WorldToScreenPoint(corners[0])), {50, 25}, 0.02f);
        ExpectVec2Near(glm::vec2(camera->WorldToScreenPoint(corners[2])), {150, 75}, 0.02f);
        // The z of a screen point is its depth in front of the camera, so the canvas plane must
        // lie exactly at the plane distance, also for a turned camera.
        EXPECT_NEAR(camera->WorldToScreenPoint(corners[0]).z, c.planeDistance, 1e-2f);
    }
}

TEST_F(UiRectTest, CanvasScalerFactors) {
    using Mode = CanvasScaler::ScreenMatchMode;
    struct Case {
        const char* name;
        glm::ivec2 screen;
        Mode match;
        float matchWidthOrHeight;
        float factor;
    };
    // On 1920 × 1440 the ratios to the reference are 1.5 across and 2 up. Expand takes the
    // smaller, Shrink the larger, and matching blends their logarithms, so halfway is the square
    // root of 1.5 × 2 = 3, about 1.73, and not the mean of 1.75. The phone has ratios of about
    // 0.84 and 3.25, and Expand takes the first.
    const Case cases[] = {
        {"same as reference", {1280, 720}, Mode::Expand, 0, 1},
        {"double", {2560, 1440}, Mode::Expand, 0, 2},
        {"expand on 4:3 fits the width", {1920, 1440}, Mode::Expand, 0, 1.5f},
        {"shrink on 4:3 fits the height", {1920, 1440}, Mode::Shrink, 0, 2},
        {"match width", {1920, 1440}, Mode::MatchWidthOrHeight, 0, 1.5f},
        {"match height", {1920, 1440}, Mode::MatchWidthOrHeight, 1, 2},
        {"halfway in log space", {1920, 1440}, Mode::MatchWidthOrHeight, 0.5f, std::sqrt(3.0f)},
        {"expand on a tall phone", {1080, 2340}, Mode::Expand, 0, 1080.0f / 1280.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The resolution is set before the canvas is created, since no frame runs in this loop to
        // bring a later change to it.
        Screen::SetResolution(c.screen.x, c.screen.y);
        Canvas* canvas = MakeCanvas(c.name);
        auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
        scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
        scaler->SetReferenceResolution({1280, 720});
        scaler->SetScreenMatchMode(c.match);
        scaler->SetMatchWidthOrHeight(c.matchWidthOrHeight);
        // Applied at once: a window reads the factor right after setting its scaler.
        EXPECT_NEAR(canvas->scaleFactor(), c.factor, 1e-4f);
        // Units grow on the axis that does not decide: 1920 × 1440 at 1.5 gives a canvas of 1280 ×
        // 960.
        ExpectVec2Near(RectOf(canvas)->size(), glm::vec2(c.screen) / c.factor, 1e-2f);
    }
}

TEST_F(UiRectTest, ScalerFollowsTheScreenAndLetsGoWhenDisabled) {
    Canvas* canvas = MakeCanvas("Root");
    auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1280, 720});
    scaler->SetScreenMatchMode(CanvasScaler::ScreenMatchMode::Expand);
    Frames(1);
    Screen::SetResolution(1920, 1080);
    // The scaler learns of the new resolution during this frame: both ratios become 1.5, and the
    // canvas is 1280 × 720 units as before.
    Frames(1);
    EXPECT_NEAR(canvas->scaleFactor(), 1.5f, 1e-5f);
    ExpectVec2Near(RectOf(canvas)->size(), {1280, 720});
    scaler->SetEnabled(false);
    // Disabling the scaler puts the factor back to 1 at once, without a frame, so one unit is one
    // pixel and the canvas takes the full 1920 × 1080.
    EXPECT_EQ(canvas->scaleFactor(), 1.0f);
    ExpectVec2Near(RectOf(canvas)->size(), {1920, 1080});
}

TEST_F(UiRectTest, CanvasFromATemplate) {
    std::string error;
    auto t = Template::Parse(R"({"name": "Window", "layer": 5,
        "components": [
          {"type": "RectTransform"},
          {"type": "Canvas", "fields": {"sortingOrder": 7}},
          {"type": "CanvasScaler", "fields": {"uiScaleMode": 1, "referenceResolution": [1280, 720],
                                              "screenMatchMode": 1}}],
        "children": [{"name": "Panel", "components": [{"type": "RectTransform", "fields": {
          "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40]}}]}]})",
                             "Window", &error);
    ASSERT_NE(t, nullptr) << error;
    // The screen must have its size before Instantiate, because the factor is read straight
    // afterwards with no frame between: 2560 / 1280 = 2.
    Screen::SetResolution(2560, 1440);
    GameObject* window = Instantiate(*t);
    ASSERT_NE(window, nullptr);
    auto* canvas = window->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->sortingOrder(), 7);
    EXPECT_NEAR(canvas->scaleFactor(), 2.0f, 1e-5f);
    RectTransform* panel = RectTransform::Of(window->transform()->Find("Panel"));
    ASSERT_NE(panel, nullptr);
    // The panel stretches over the 1280 × 720 canvas and loses 40 on each axis.
    ExpectVec2Near(panel->size(), {1240, 680});
    glm::vec3 corners[4];
    panel->GetWorldCorners(corners);
    // The 40 are split evenly around the centred pivot, 20 units on each side, which is 40 pixels
    // at a factor of 2.
    ExpectVec3Near(corners[0], {40, 40, 0});
    // The log has to be empty at the end, so a template that loads but causes a message fails
    // here.
    EXPECT_TRUE(m_log.lines().empty());
}

}  // namespace
