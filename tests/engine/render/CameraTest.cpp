/*
 * Checks a camera's conversions between world, viewport and screen space against positions worked
 * out by hand and against each other. Screen points are in pixels from the bottom-left corner,
 * viewport points run from 0 to 1 across the camera's rect, and in both z is the distance ahead of
 * the camera. The default screen of 1280 x 720 puts the centre at (640, 360). Later tests rely on
 * inverses: a point is projected and brought back, or a ray is cast and its points projected
 * again.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/core/Conventions.h"
#include "engine/render/Camera.h"

#include "tests/engine/EngineFixture.h"
#include "tests/support/ExpectNearVec.h"

using namespace engine;

namespace {

// Tolerance for the direct comparisons, in pixels, world units or viewport fractions alike;
// ExpectNear is called without it.
constexpr float kEps = 1e-3f;

using testsupport::ExpectNear;

class CameraTest : public enginetest::EngineTest {
protected:
    // Adds a new object on every call, so a loop can start each case with default settings.
    Camera* MakeCamera(const glm::vec3& position = glm::vec3(0.0f),
                       const glm::vec3& euler = glm::vec3(0.0f)) {
        GameObject* go = GameObject::Create("Camera");
        go->transform()->SetPosition(position);
        go->transform()->SetEulerAngles(euler);
        return go->AddComponent<Camera>();
    }
};

TEST_F(CameraTest, DefaultsAndPixelSizeFollowScreenAndViewport) {
    Camera* cam = MakeCamera();
    EXPECT_FALSE(cam->orthographic());
    EXPECT_FLOAT_EQ(cam->fieldOfView(), 60.0f);
    EXPECT_FLOAT_EQ(cam->nearClipPlane(), 0.3f);
    EXPECT_FLOAT_EQ(cam->farClipPlane(), 1000.0f);
    EXPECT_EQ(cam->rect(), Rect(0, 0, 1, 1));
    EXPECT_EQ(cam->cullingMask(), -1);
    EXPECT_EQ(cam->pixelWidth(), 1280);
    EXPECT_EQ(cam->pixelHeight(), 720);

    // The rect holds fractions of the screen, so the pixel size follows a later resolution change:
    // 0.5 * 1000 = 500 wide, 0.5 * 800 = 400 high, offset (500, 200), and aspect 500 / 400 = 1.25.
    cam->SetRect(Rect(0.5f, 0.25f, 0.5f, 0.5f));
    Screen::SetResolution(1000, 800);
    EXPECT_EQ(cam->pixelWidth(), 500);
    EXPECT_EQ(cam->pixelHeight(), 400);
    EXPECT_EQ(cam->pixelRect(), Rect(500, 200, 500, 400));
    EXPECT_FLOAT_EQ(cam->aspect(), 1.25f);
}

// Known points: the centre, the top edge of a 90-degree view and of an orthographic view,
// and the right edge, for a camera at the origin looking along +z.
TEST_F(CameraTest, KnownPointsProjectToKnownPixels) {
    struct Case {
        const char* what;
        bool orthographic;
        float fovOrSize;
        glm::vec3 world;
        glm::vec3 screen;
    };
    const float aspect = 1280.0f / 720.0f;
    // At 90 degrees half the view height equals the depth, as tan 45 = 1: at depth 10 the top edge
    // is y = 10 and the right edge 10 * aspect. The orthographic size is half the view height, so
    // its edges stay at 5 and 5 * aspect whatever the depth.
    const Case cases[] = {
        {"straight ahead", false, 60.0f, {0, 0, 10}, {640, 360, 10}},
        {"top edge at 90 degrees", false, 90.0f, {0, 10, 10}, {640, 720, 10}},
        {"right edge at 90 degrees", false, 90.0f, {10 * aspect, 0, 10}, {1280, 360, 10}},
        {"bottom-left corner", false, 90.0f, {-5 * aspect, -5, 5}, {0, 0, 5}},
        {"orthographic centre", true, 5.0f, {0, 0, 3}, {640, 360, 3}},
        {"orthographic top edge", true, 5.0f, {0, 5, 10}, {640, 720, 10}},
        {"orthographic right edge, any depth", true, 5.0f, {5 * aspect, 0, 200}, {1280, 360, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera* cam = MakeCamera();
        cam->SetOrthographic(c.orthographic);
        if (c.orthographic) {
            cam->SetOrthographicSize(c.fovOrSize);
        } else {
            cam->SetFieldOfView(c.fovOrSize);
        }
        ExpectNear(cam->WorldToScreenPoint(c.world), c.screen);
    }
}

// Yaw 90 looks along world +x with world -z on the right; a mirrored view (wrong
// handedness) would put the point left of centre.
TEST_F(CameraTest, TurnedAndMovedCameraUsesItsOwnAxes) {
    Camera* cam = MakeCamera({1, 2, 3}, {0, 90, 0});
    cam->SetFieldOfView(90.0f);
    ExpectNear(cam->WorldToScreenPoint({11, 2, 3}), {640, 360, 10});
    // The point is 10 ahead and 1 towards world -z, which is this camera's right.
    const glm::vec3 right = cam->WorldToScreenPoint({11, 2, 2});
    EXPECT_GT(right.x, 640.0f);
    EXPECT_NEAR(right.y, 360.0f, kEps);
    // Positive pitch looks down: a point below the horizon comes to the centre.
    cam->transform()->SetEulerAngles({45, 0, 0});
    // From (1, 2, 3) the point is 10 down and 10 along +z, exactly on the 45 degree view line, at
    // depth sqrt(100 + 100).
    ExpectNear(cam->WorldToScreenPoint({1, -8, 13}), {640, 360, std::sqrt(200.0f)});
}

TEST_F(CameraTest, ViewportRectPlacesTheViewOnScreen) {
    Camera* cam = MakeCamera();
    cam->SetRect(Rect(0.5f, 0.0f, 0.5f, 1.0f));
    // The rect is the right half of the screen, so its centre is 640 + 320 = 960, while the
    // viewport position stays 0.5. Pixel (640, 720) is the top-left corner of that half, hence (0,
    // 1).
    ExpectNear(cam->WorldToScreenPoint({0, 0, 10}), {960, 360, 10});
    ExpectNear(cam->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10});
    ExpectNear(cam->ScreenToViewportPoint({640, 720, 4}), {0, 1, 4});
}

// The perspective divide uses the signed depth, so the same offset at -10 lands on the opposite
// side of the centre. Callers have to look at z to tell such a point from a visible one.
TEST_F(CameraTest, PointBehindHasNegativeDepthAndMirroredPosition) {
    Camera* cam = MakeCamera();
    const glm::vec3 ahead = cam->WorldToScreenPoint({1, 1, 10});
    const glm::vec3 behind = cam->WorldToScreenPoint({1, 1, -10});
    EXPECT_FLOAT_EQ(behind.z, -10.0f);
    EXPECT_NEAR(behind.x - 640.0f, -(ahead.x - 640.0f), kEps);
    EXPECT_NEAR(behind.y - 360.0f, -(ahead.y - 360.0f), kEps);
}

TEST_F(CameraTest, ScreenToWorldInvertsWorldToScreen) {
    // Given in the camera's own space, so that z is the expected depth whatever the pose. The last
    // point lies just beyond the near plane at 0.3.
    const glm::vec3 points[] = {{0, 0, 5}, {3, -2, 7}, {-40, 25, 90}, {0.5f, 0.1f, 0.4f}};
    for (bool orthographic : {false, true}) {
        Camera* cam = MakeCamera({4, -1, 2}, {20, 135, 10});
        cam->SetOrthographic(orthographic);
        cam->SetRect(Rect(0.1f, 0.2f, 0.6f, 0.7f));
        for (const glm::vec3& local : points) {
            SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
            const glm::vec3 world = cam->transform()->TransformPoint(local);
            const glm::vec3 screen = cam->WorldToScreenPoint(world);
            EXPECT_NEAR(screen.z, local.z, kEps);
            ExpectNear(cam->ScreenToWorldPoint(screen), world);
            ExpectNear(cam->ViewportToWorldPoint(cam->WorldToViewportPoint(world)), world);
        }
    }
}

TEST_F(CameraTest, ProjectionMatrixAgreesWithViewportPoints) {
    for (bool orthographic : {false, true}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        Camera* cam = MakeCamera({0, 3, -5}, {10, 30, 0});
        cam->SetOrthographic(orthographic);
        const glm::vec3 world{2, 1, 20};
        const glm::vec4 clip =
            cam->projectionMatrix() * cam->worldToCameraMatrix() * glm::vec4(world, 1.0f);
        const glm::vec3 viewport = cam->WorldToViewportPoint(world);
        // Clip space runs from -1 to 1 after the divide by w; halving and adding 0.5 gives the
        // viewport's 0 to 1.
        EXPECT_NEAR(clip.x / clip.w * 0.5f + 0.5f, viewport.x, kEps);
        EXPECT_NEAR(clip.y / clip.w * 0.5f + 0.5f, viewport.y, kEps);
        // Depth runs -1 at the near plane to 1 at the far plane.
        for (float depth : {cam->nearClipPlane(), cam->farClipPlane()}) {
            // Depth goes in as a positive z: the projection expects camera space to look along +z.
            const glm::vec4 c = cam->projectionMatrix() * glm::vec4(0, 0, depth, 1);
            // The exact float comparison is sound here, since depth is a copy of one of the two
            // plane distances.
            EXPECT_NEAR(c.z / c.w, depth == cam->nearClipPlane() ? -1.0f : 1.0f, kEps);
        }
    }
}

TEST_F(CameraTest, ScreenPointToRayStartsOnNearPlaneAndPassesThroughThePoint) {
    Camera* cam = MakeCamera({1, 2, 3}, {0, 90, 0});
    const Ray centre = cam->ScreenPointToRay({640, 360, 0});
    // The ray starts on the near plane and not at the camera: 1 + 0.3 = 1.3 along +x. The z of 0
    // passed in does not move it.
    ExpectNear(centre.origin, glm::vec3(1.3f, 2, 3));
    ExpectNear(centre.direction, glm::vec3(1, 0, 0));

    const glm::vec3 target = cam->ScreenToWorldPoint({100, 650, 25});
    const Ray ray = cam->ScreenPointToRay({100, 650, 0});
    EXPECT_NEAR(glm::length(ray.direction), 1.0f, kEps);
    ExpectNear(cam->WorldToScreenPoint(ray.origin), {100, 650, 0.3f});
    // The direction has unit length, so the distance to the target can be used directly as the ray
    // parameter.
    ExpectNear(ray.GetPoint(glm::distance(ray.origin, target)), target);

    cam->SetOrthographic(true);
    const Ray flat = cam->ScreenPointToRay({0, 0, 0});
    // Orthographic rays are parallel: even a corner pixel looks straight ahead, and the pixel
    // shifts the origin instead.
    ExpectNear(flat.direction, cam->transform()->forward());
    ExpectNear(cam->WorldToScreenPoint(flat.origin), {0, 0, 0.3f});
}

// An empty rect, a zero angle and two equal planes would each put a zero into a division. The
// results need not mean anything, but they must be finite.
TEST_F(CameraTest, DegenerateSettingsGiveFiniteResults) {
    Camera* cam = MakeCamera();
    cam->SetRect(Rect(0, 0, 0, 0));
    cam->SetFieldOfView(0.0f);
    cam->SetNearClipPlane(0.0f);
    cam->SetFarClipPlane(0.0f);
    // Column 2 of the matrix holds the depth scale, the term that depends on the gap between the
    // near and far planes.
    const glm::vec3 results[] = {
        cam->WorldToScreenPoint({0, 0, 0}),    cam->WorldToViewportPoint({1, 1, 1}),
        cam->ScreenToWorldPoint({10, 10, 1}),  cam->ScreenPointToRay({10, 10, 0}).direction,
        glm::vec3(cam->projectionMatrix()[2]),
    };
    for (const glm::vec3& r : results) {
        EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
    }
}

}  // namespace
