/*
 * Converts between world positions, screen pixels and UI units: results in pixels are multiplied
 * by one scale factor, and the way back divides by it. The scale and the UI camera sit in one
 * state object that is looked up in the current StateStore. The rectangle conversions get pixel
 * corners from ScreenCorners, move the origin to the screen centre or leave it at the bottom left,
 * and then scale; the Vec4 forms repack the Rect forms. The small-map conversions and the bounds
 * calculation use neither the scale nor the camera.
 */
#include "util/ScreenTool.h"

#include <glm/geometric.hpp>

#include "engine/app/Application.h"
#include "engine/core/Conventions.h"
#include "engine/core/StateStore.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"

namespace {

// The camera is held by handle, so once it is destroyed uiCamera() gives null and the conversions
// take their no-camera path instead of following a stale pointer.
struct ScreenToolState {
    float scaleFactor = 1.0f;
    engine::Handle<engine::Camera> uiCamera;
};

// Looked up again on each call, because the current store decides which client's scale and camera
// apply; a reference kept across a change of store would still point at the old client's state.
ScreenToolState& S() {
    return engine::StateStore::Current().Get<ScreenToolState>();
}

}  // namespace

// Gives a reference so that callers can assign through it. Nothing checks the assigned value, so
// code that divides by the scale has to test for 0 itself.
float& ScreenTool::scaleFactor() {
    return S().scaleFactor;
}

void ScreenTool::SetUiCamera(engine::Camera* camera) {
    S().uiCamera = camera;
}

engine::Camera* ScreenTool::uiCamera() {
    return S().uiCamera.Get();
}

float ScreenTool::scaleWidth() {
    return static_cast<float>(engine::Screen::width()) * scaleFactor();
}

float ScreenTool::scaleHeight() {
    return static_cast<float>(engine::Screen::height()) * scaleFactor();
}

glm::vec2 ScreenTool::WorldToScreenPos(const glm::vec3& worldPos, const engine::Camera* camera,
                                       bool cullBack) {
    if (camera == nullptr) {
        return {0.0f, 0.0f};
    }
    // With a unit forward vector, a point passes only when it lies more than 0.005 units ahead of
    // the eye, half the 0.01 offset. A tie counts as behind, which covers a point beside the eye
    // in its own plane. The marker is returned unscaled, so callers can compare it with
    // kBehindCamera exactly.
    if (cullBack) {
        const engine::Transform* t = camera->transform();
        const glm::vec3 eye = t->position();
        // In front: nearer to a point just ahead of the eye than to the eye itself.
        const glm::vec3 ahead = eye + t->forward() * 0.01f;
        if (glm::distance(worldPos, ahead) >= glm::distance(worldPos, eye)) {
            return {kBehindCamera, kBehindCamera};
        }
    }
    const glm::vec3 screen = camera->WorldToScreenPoint(worldPos);
    return glm::vec2(screen.x, screen.y) * scaleFactor();
}

// Without a UI camera the viewport counts as the whole screen, so this equals scaleWidth().
float ScreenTool::clipScaleWidth() {
    const engine::Camera* camera = uiCamera();
    return scaleWidth() * (camera != nullptr ? camera->rect().width : 1.0f);
}

float ScreenTool::clipScaleHeight() {
    const engine::Camera* camera = uiCamera();
    return scaleHeight() * (camera != nullptr ? camera->rect().height : 1.0f);
}

// Takes the viewport as centred: only its width and height are read, and what is left over is
// split evenly. A scaled width of 1000 with a viewport width of 0.8 gives w = 800 and x = 100.
engine::Rect ScreenTool::GetClipRect() {
    const float w = clipScaleWidth();
    const float h = clipScaleHeight();
    return {(scaleWidth() - w) * 0.5f, (scaleHeight() - h) * 0.5f, w, h};
}

glm::vec3 ScreenTool::ScreenToWorldPos(const glm::vec3& screenPos, const engine::Camera* camera) {
    // Undoes the scaling of WorldToScreenPos, so a scale of 0 has to be refused before the
    // division. Only x and y are divided; z goes to the camera as given.
    if (camera == nullptr || scaleFactor() == 0.0f) {
        return glm::vec3(0.0f);
    }
    return camera->ScreenToWorldPoint(
        {screenPos.x / scaleFactor(), screenPos.y / scaleFactor(), screenPos.z});
}

// Moves the origin to the screen centre while still in pixels, then scales. On a 1920x1080 screen
// at scale 0.5, pixel (1920, 1080) becomes (960, 540) and then (480, 270).
glm::vec2 ScreenTool::ToTopUguiCenterPosByPoint(const glm::vec2& screenPos) {
    const glm::vec2 half(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f);
    return (screenPos - half) * scaleFactor();
}

// The callers in this class don't test the result, so a null rectangle acts as one of zero size at
// pixel (0, 0): the bottom-left conversions give zeros, the centred ones minus half the scaled
// screen.
bool ScreenTool::ScreenCorners(const engine::RectTransform* rt, glm::vec2& min, glm::vec2& max) {
    if (rt == nullptr) {
        min = max = glm::vec2(0.0f);
        return false;
    }
    glm::vec3 corners[4];
    rt->GetWorldCorners(corners);
    const engine::Camera* camera = uiCamera();
    // Without a UI camera the canvas is an overlay: world coordinates are screen pixels.
    const glm::vec3 a = camera != nullptr ? camera->WorldToScreenPoint(corners[0]) : corners[0];
    const glm::vec3 b = camera != nullptr ? camera->WorldToScreenPoint(corners[2]) : corners[2];
    // A turned or mirrored rectangle can put corner 2 left of or below corner 0, so the two are
    // sorted per axis; this keeps the widths and heights computed from them from going negative.
    min = glm::min(glm::vec2(a), glm::vec2(b));
    max = glm::max(glm::vec2(a), glm::vec2(b));
    return true;
}

glm::vec2 ScreenTool::ToTopUguiCenterPos(const engine::RectTransform* rt) {
    glm::vec2 min;
    glm::vec2 max;
    ScreenCorners(rt, min, max);
    const glm::vec2 half(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f);
    return ((min + max) * 0.5f - half) * scaleFactor();
}

glm::vec2 ScreenTool::ToTopUguiLeftBottomPos(const engine::RectTransform* rt, bool relative) {
    glm::vec2 min;
    glm::vec2 max;
    ScreenCorners(rt, min, max);
    glm::vec2 pos = (min + max) * 0.5f * scaleFactor();
    if (relative && scaleWidth() != 0.0f && scaleHeight() != 0.0f) {
        pos /= glm::vec2(scaleWidth(), scaleHeight());
    }
    return pos;
}

engine::Rect ScreenTool::ToTopUguiCenterRect(const engine::RectTransform* rt) {
    glm::vec2 min;
    glm::vec2 max;
    ScreenCorners(rt, min, max);
    const glm::vec2 half(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.5f);
    min = (min - half) * scaleFactor();
    max = (max - half) * scaleFactor();
    return {min.x, min.y, max.x - min.x, max.y - min.y};
}

engine::Rect ScreenTool::ToTopUguiLeftBottomRect(const engine::RectTransform* rt, bool relative) {
    glm::vec2 min;
    glm::vec2 max;
    ScreenCorners(rt, min, max);
    min *= scaleFactor();
    max *= scaleFactor();
    if (relative && scaleWidth() != 0.0f && scaleHeight() != 0.0f) {
        const glm::vec2 size(scaleWidth(), scaleHeight());
        min /= size;
        max /= size;
    }
    return {min.x, min.y, max.x - min.x, max.y - min.y};
}

glm::vec4 ScreenTool::ToTopUguiCenterVec4(const engine::RectTransform* rt) {
    const engine::Rect r = ToTopUguiCenterRect(rt);
    return {r.x, r.y, r.width, r.height};
}

glm::vec4 ScreenTool::ToTopUguiLeftBottomVec4(const engine::RectTransform* rt, bool relative) {
    const engine::Rect r = ToTopUguiLeftBottomRect(rt, relative);
    return {r.x, r.y, r.width, r.height};
}

// The map's vertical axis follows world z, so worldCenter.y and worldSize.y are z values. With a
// map 200 wide over a world 1000 wide, a point 250 right of the centre lands at 50. Nothing is
// clamped: a point outside the world area lands outside the map.
glm::vec2 ScreenTool::ToSmallMapUguiPos(const glm::vec3& worldPos, const glm::vec2& worldCenter,
                                        const glm::vec2& worldSize,
                                        const engine::RectTransform* mapRt) {
    if (mapRt == nullptr || worldSize.x == 0.0f || worldSize.y == 0.0f) {
        return {0.0f, 0.0f};
    }
    const glm::vec2 map = mapRt->size();
    return {(worldPos.x - worldCenter.x) * map.x / worldSize.x,
            (worldPos.z - worldCenter.y) * map.y / worldSize.y};
}

// Keeps only the yaw and turns it, negated, about the z axis: a yaw of 90 degrees becomes -90
// about z. Pitch and roll are dropped.
glm::quat ScreenTool::ToSmallMapUguiDir(const glm::quat& worldDir) {
    return glm::angleAxis(glm::radians(-engine::YawOf(worldDir)), glm::vec3(0.0f, 0.0f, 1.0f));
}

namespace {

// Grows min and max by the rectangles below node, not by node itself. An inactive child is skipped
// with its whole subtree, while an active child without a rectangle still has its children
// visited. toParent stays the root's matrix through the recursion, so all corners land in one
// space.
void Widen(const engine::Transform* node, const glm::mat4& toParent, glm::vec3& min,
           glm::vec3& max) {
    for (const engine::Transform* child : node->children()) {
        if (!child->gameObject()->activeSelf()) {
            continue;
        }
        Widen(child, toParent, min, max);
        if (const engine::RectTransform* rt = engine::RectTransform::Of(child)) {
            glm::vec3 corners[4];
            rt->GetWorldCorners(corners);
            for (const glm::vec3& corner : corners) {
                const glm::vec3 local = glm::vec3(toParent * glm::vec4(corner, 1.0f));
                min = glm::min(min, local);
                max = glm::max(max, local);
            }
        }
    }
}

}  // namespace

Bounds ScreenTool::CalculateRelativeRectTransformBounds(const engine::Transform* parent) {
    if (parent == nullptr || parent->childCount() == 0) {
        return {};
    }
    // Starts inverted, at the largest float and its negative, so the first corner replaces both.
    // If min is still above max after the walk, no rectangle was found.
    glm::vec3 min(3.4028235e38f);
    glm::vec3 max(-3.4028235e38f);
    Widen(parent, parent->worldToLocalMatrix(), min, max);
    if (min.x > max.x) {
        return {};  // no rectangle below: nothing to hold
    }
    return {(min + max) * 0.5f, max - min};
}
