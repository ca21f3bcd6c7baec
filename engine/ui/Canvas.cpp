/*
 * Places root canvases against the screen or a camera and finds which canvas governs a node. A
 * canvas is a root when FindFor finds none from its parent up; this is worked out on each call, so
 * it shifts as canvases above are enabled or disabled. Setters that affect placement lead to
 * UpdateRootPlacement, which acts only on active roots. Enabling adds the canvas's id to a list in
 * the current StateStore, which UpdateRootCanvases walks to follow screen and camera changes.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

// The client's canvases, in enabling order, and the render order the next one takes.
struct CanvasList {
    std::vector<ObjectId> enabled;
    int renderCounter = 0;
};

std::vector<ObjectId>& Enabled() {
    return StateStore::Current().Get<CanvasList>().enabled;
}

int& RenderCounter() {
    return StateStore::Current().Get<CanvasList>().renderCounter;
}

bool Near(const glm::vec3& a, const glm::vec3& b) {
    return glm::all(glm::lessThanEqual(glm::abs(a - b), glm::vec3(1e-6f)));
}

}  // namespace

ENGINE_DEFINE_COMPONENT(Canvas, Behaviour)

void Canvas::SetRenderMode(RenderMode mode) {
    m_renderMode = mode;
    UpdateRootPlacement();
}

void Canvas::SetWorldCamera(Camera* camera) {
    m_worldCamera = camera;
    UpdateRootPlacement();
}

void Canvas::SetPlaneDistance(float distance) {
    m_planeDistance = distance;
    UpdateRootPlacement();
}

int Canvas::sortingOrder() const {
    // Without the override a nested canvas asks the one above, up to a root or an overriding
    // canvas. Under a root at 5, a nested canvas storing 9 reports 5, or 9 once it overrides.
    if (m_overrideSorting || isRootCanvas()) {
        return m_sortingOrder;
    }
    const Transform* parent = transform()->parent();
    const Canvas* above = FindFor(parent);
    return above != nullptr ? above->sortingOrder() : m_sortingOrder;
}

int Canvas::sortingLayerID() const {
    if (m_overrideSorting || isRootCanvas()) {
        return m_sortingLayerID;
    }
    const Canvas* above = FindFor(transform()->parent());
    return above != nullptr ? above->sortingLayerID() : m_sortingLayerID;
}

float Canvas::scaleFactor() const {
    return isRootCanvas() ? m_scaleFactor : rootCanvas()->scaleFactor();
}

void Canvas::SetScaleFactor(float factor) {
    // Negated so that NaN is refused along with zero and negatives; UpdateRootPlacement divides by
    // this value.
    ENGINE_FAIL_IF(!(factor > 0.0f), , "Canvas.scaleFactor: {} is not above 0", factor);
    if (factor != m_scaleFactor) {
        m_scaleFactor = factor;
        UpdateRootPlacement();
    }
}

bool Canvas::isRootCanvas() const {
    return FindFor(transform()->parent()) == nullptr;
}

Canvas* Canvas::rootCanvas() const {
    const Canvas* root = this;
    while (const Canvas* above = FindFor(root->transform()->parent())) {
        root = above;
    }
    return const_cast<Canvas*>(root);
}

Camera* Canvas::drawingCamera() const {
    const Canvas* root = rootCanvas();
    return root->m_renderMode == RenderMode::ScreenSpaceCamera ? root->worldCamera() : nullptr;
}

bool Canvas::isDrawn() const {
    if (!isActiveAndEnabled()) {
        return false;
    }
    const Canvas* root = rootCanvas();
    // The plane distance counts only with a camera: at distance 100 and a far plane of 50 nothing
    // is drawn.
    if (const Camera* camera = root->drawingCamera()) {
        return root->m_planeDistance >= camera->nearClipPlane() &&
               root->m_planeDistance <= camera->farClipPlane();
    }
    return true;
}

// The climb includes the given node, so callers looking for a canvas above start at the parent. A
// null start gives nullptr, which is how a canvas without a parent proves to be a root.
Canvas* Canvas::FindFor(const Transform* transform) {
    for (const Transform* t = transform; t != nullptr; t = t->parent()) {
        for (const auto& c : t->gameObject()->components()) {
            if (auto* canvas = dynamic_cast<Canvas*>(c.get());
                canvas != nullptr && canvas->enabled() && !canvas->isDestroying()) {
                return canvas;
            }
        }
    }
    return nullptr;
}

// A root canvas is placed in world space from the screen and its camera; comparing first
// keeps a canvas that did not move from telling its whole tree that it changed.
void Canvas::UpdateRootPlacement() {
    // Setters may run before the canvas is attached or enabled; the value is then only stored, and
    // OnEnable places the canvas.
    if (gameObject() == nullptr || !isActiveAndEnabled() || !isRootCanvas()) {
        return;
    }
    RectTransform* rt = RectTransform::Ensure(gameObject());
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    const float s = m_scaleFactor;
    rt->SetAnchors(glm::vec2(0.5f), glm::vec2(0.5f));
    rt->SetPivot(glm::vec2(0.5f));
    // At 1920 x 1080 with a factor of 2 this is 960 x 540 units, which the scale below enlarges to
    // the screen's size again.
    rt->SetSizeDelta({w / s, h / s});

    glm::vec3 centre{w * 0.5f, h * 0.5f, 0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float worldPerPixel = 1.0f;
    if (const Camera* camera = drawingCamera()) {
        const float d = m_planeDistance;
        const float pixels = std::max(camera->pixelRect().height, 1e-6f);
        // World height the camera sees at the plane. A 60 degree view at distance 100 sees about
        // 115.5 units, so over 1080 pixels one pixel is about 0.107 units. An orthographic view is
        // equally high at every distance.
        const float viewHeight =
            camera->orthographic()
                ? 2.0f * camera->orthographicSize()
                : 2.0f * d * std::tan(glm::radians(camera->fieldOfView()) * 0.5f);
        worldPerPixel = viewHeight / pixels;
        centre = camera->ScreenToWorldPoint({w * 0.5f, h * 0.5f, d});
        rotation = camera->transform()->rotation();
    }
    Transform* t = transform();
    const glm::vec3 parentScale =
        t->parent() != nullptr ? t->parent()->lossyScale() : glm::vec3(1.0f);
    glm::vec3 scale(worldPerPixel * s);
    for (int i = 0; i < 3; ++i) {
        // Dividing cancels the scale inherited from the parent: under a parent of scale 2 the
        // local scale is halved. An axis with parent scale zero stays undivided.
        if (parentScale[i] != 0.0f) {
            scale[i] /= parentScale[i];
        }
    }
    if (!Near(t->localScale(), scale)) {
        t->SetLocalScale(scale);
    }
    if (!Near(t->position(), centre)) {
        t->SetPosition(centre);
    }
    const glm::quat current = t->rotation();
    // q and -q are the same rotation, so the absolute dot product is compared; it is 1 for equal
    // rotations.
    if (std::abs(glm::dot(current, rotation)) < 1.0f - 1e-7f) {
        t->SetRotation(rotation);
    }
}

void Canvas::UpdateRootCanvases() {
    // A copy, so the loop stays valid if a placement leads to a canvas being enabled or disabled.
    const std::vector<ObjectId> ids = Enabled();
    for (ObjectId id : ids) {
        if (auto* canvas = dynamic_cast<Canvas*>(ObjectDB::Find(id))) {
            canvas->UpdateRootPlacement();
        }
    }
}

std::vector<Canvas*> Canvas::EnabledCanvases() {
    std::vector<Canvas*> canvases;
    for (ObjectId id : Enabled()) {
        if (auto* canvas = dynamic_cast<Canvas*>(ObjectDB::Find(id))) {
            canvases.push_back(canvas);
        }
    }
    return canvases;
}

void Canvas::ForceUpdateCanvases() {
    CanvasUpdateRegistry::PerformUpdate();
}

void Canvas::Awake() {
    RectTransform::Ensure(gameObject());
}

void Canvas::OnEnable() {
    // The counter only rises, so disabling and enabling a canvas again moves it above others of
    // the same sorting order.
    m_renderOrder = ++RenderCounter();
    Enabled().push_back(instanceId());
    UpdateRootPlacement();
}

void Canvas::OnDisable() {
    std::erase(Enabled(), instanceId());
}

void Canvas::ReadFields(const TemplateReader& reader) {
    // A missing key keeps the current mode; any number other than 1 means overlay.
    m_renderMode = reader.GetInt("renderMode", static_cast<int>(m_renderMode)) == 1
                       ? RenderMode::ScreenSpaceCamera
                       : RenderMode::ScreenSpaceOverlay;
    if (reader.Has("worldCamera")) {
        m_worldCamera = reader.GetComponent<Camera>("worldCamera");
    }
    m_planeDistance = reader.GetFloat("planeDistance", m_planeDistance);
    m_sortingOrder = reader.GetInt("sortingOrder", m_sortingOrder);
    m_sortingLayerID = reader.GetInt("sortingLayerID", m_sortingLayerID);
    m_overrideSorting = reader.GetBool("overrideSorting", m_overrideSorting);
    const float factor = reader.GetFloat("scaleFactor", m_scaleFactor);
    // A factor not above 0 is dropped and the old one kept. Nothing is placed here; that waits for
    // OnEnable or the next update.
    m_scaleFactor = factor > 0.0f ? factor : m_scaleFactor;
}

void Canvas::WriteFields(TemplateWriter& writer) const {
    writer.SetInt("renderMode", static_cast<int>(m_renderMode));
    writer.SetComponent("worldCamera", m_worldCamera.Get());
    writer.SetFloat("planeDistance", m_planeDistance);
    writer.SetInt("sortingOrder", m_sortingOrder);
    writer.SetInt("sortingLayerID", m_sortingLayerID);
    writer.SetBool("overrideSorting", m_overrideSorting);
    writer.SetFloat("scaleFactor", m_scaleFactor);
}

}  // namespace engine
