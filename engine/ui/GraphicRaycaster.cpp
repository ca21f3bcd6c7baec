/*
 * Finds which graphics of one canvas lie under a screen point. Raycast walks the canvas's
 * transform tree to number the active graphics, tests each target against the point, sorts its own
 * hits topmost first and appends them to the caller's list. OnEnable and OnDisable maintain a list
 * of ids in the current StateStore, which All turns back into live raycasters. Raycast ranks hits
 * only within its own canvas; the two priority getters supply the numbers for ranking one
 * raycaster against another.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>
#include <climits>

#include "engine/core/Conventions.h"
#include "engine/core/StateStore.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {
namespace {

// The client's enabled raycasters, in enabling order.
struct RaycasterList {
    // Ids, not pointers: All looks each one up again and skips those that no longer resolve.
    std::vector<ObjectId> ids;
};

std::vector<ObjectId>& EnabledRaycasters() {
    return StateStore::Current().Get<RaycasterList>().ids;
}

// A higher depth means later in the walk, so drawn on top; Raycast sorts on it.
struct Candidate {
    Graphic* graphic;
    int depth;
};

// Draw order: depth first, parents before children, siblings in order.
void CollectDrawn(const Transform* node, const Transform* top, int& depth,
                  std::vector<Candidate>& out) {
    const GameObject* go = node->gameObject();
    // Ends the walk for the whole subtree, so nothing below takes a depth number.
    if (!go->activeInHierarchy() || go->isDestroying()) {
        return;
    }
    // The top node is exempt because it holds this raycaster and would end the walk at once. A
    // nested canvas without a raycaster is still walked, and its graphics become hits of this one.
    if (node != top && go->GetComponent<GraphicRaycaster>() != nullptr &&
        go->GetComponent<Canvas>() != nullptr) {
        return;  // a nested canvas that takes its own raycasts
    }
    for (const auto& c : go->components()) {
        if (auto* g = dynamic_cast<Graphic*>(c.get());
            g != nullptr && g->isActiveAndEnabled() && !g->isDestroying()) {
            // The counter is shared by reference through the recursion, so depths are unique
            // within one walk. Graphics that are no raycast target are numbered too.
            out.push_back({g, depth++});
        }
    }
    for (const Transform* child : node->children()) {
        CollectDrawn(child, top, depth, out);
    }
}

}  // namespace

ENGINE_DEFINE_COMPONENT(GraphicRaycaster, Behaviour)

Camera* RaycastResult::eventCamera() const {
    // Null has two meanings here: the raycaster is gone, or its canvas has no drawing camera.
    const GraphicRaycaster* raycaster = module.Get();
    return raycaster != nullptr ? raycaster->eventCamera() : nullptr;
}

Canvas* GraphicRaycaster::canvas() const {
    return gameObject() != nullptr ? gameObject()->GetComponent<Canvas>() : nullptr;
}

Camera* GraphicRaycaster::eventCamera() const {
    const Canvas* c = canvas();
    return c != nullptr ? c->drawingCamera() : nullptr;
}

int GraphicRaycaster::sortOrderPriority() const {
    const Canvas* c = canvas();
    // INT_MIN puts a camera canvas, or a missing one, no higher than any overlay.
    return c != nullptr && eventCamera() == nullptr ? c->sortingOrder() : INT_MIN;
}

int GraphicRaycaster::renderOrderPriority() const {
    const Canvas* c = canvas();
    return c != nullptr && eventCamera() == nullptr ? c->rootCanvas()->renderOrder() : INT_MIN;
}

void GraphicRaycaster::Raycast(glm::vec2 screenPoint, std::vector<RaycastResult>& results) const {
    const Canvas* own = canvas();
    if (own == nullptr || !own->isDrawn()) {
        return;
    }
    const Camera* camera = eventCamera();
    if (camera != nullptr) {
        const Rect pixels = camera->pixelRect();
        // Half-open range: a viewport from 0 to 800 takes x = 0 but not x = 800, so two viewports
        // side by side never both claim the shared edge.
        if (screenPoint.x < pixels.xMin() || screenPoint.x >= pixels.xMax() ||
            screenPoint.y < pixels.yMin() || screenPoint.y >= pixels.yMax()) {
            return;
        }
    }
    std::vector<Candidate> drawn;
    int depth = 0;
    CollectDrawn(own->transform(), own->transform(), depth, drawn);

    const glm::vec3 viewForward = camera != nullptr ? camera->transform()->forward() : kForward;
    std::vector<RaycastResult> hits;
    for (const Candidate& c : drawn) {
        Graphic* g = c.graphic;
        const RectTransform* rt = g->rectTransform();
        if (!g->raycastTarget() || rt == nullptr) {
            continue;
        }
        const glm::vec3 normal = g->transform()->rotation() * kForward;
        // A graphic facing the viewer has its forward axis along the view direction. Turned half
        // round about its vertical axis, the dot product is -1 and it is skipped; edge-on gives 0
        // and is skipped too.
        if (m_ignoreReversedGraphics && glm::dot(normal, viewForward) <= 0.0f) {
            continue;
        }
        if (!RectTransformUtility::RectangleContainsScreenPoint(rt, screenPoint, camera) ||
            !g->Raycast(screenPoint, camera)) {
            continue;
        }
        RaycastResult hit;
        hit.gameObject = g->gameObject();
        // The result needs a non-const raycaster, though this method is const;
        // RaycastResult::eventCamera goes through this handle later.
        hit.module = const_cast<GraphicRaycaster*>(this);
        RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, screenPoint, camera,
                                                                 hit.worldPosition);
        hit.distance = camera != nullptr
                           ? glm::distance(camera->transform()->position(), hit.worldPosition)
                           : 0.0f;
        hit.depth = c.depth;
        const Canvas* drawnBy = g->canvas();
        // The graphic may belong to a nested canvas without its own raycaster, whose sorting order
        // can differ from this one's.
        hit.sortingOrder = drawnBy != nullptr ? drawnBy->sortingOrder() : own->sortingOrder();
        hit.worldNormal = -normal;
        hit.screenPosition = screenPoint;
        hits.push_back(hit);
    }
    // Sorting order outranks depth: a hit with order 1 and depth 0 comes before one with order 0
    // and depth 9.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.sortingOrder != b.sortingOrder) {
            return a.sortingOrder > b.sortingOrder;
        }
        return a.depth > b.depth;
    });
    // Entries already in the list stay in front and are not sorted again.
    results.insert(results.end(), hits.begin(), hits.end());
}

std::vector<GraphicRaycaster*> GraphicRaycaster::All() {
    std::vector<GraphicRaycaster*> out;
    for (ObjectId id : EnabledRaycasters()) {
        auto* r = dynamic_cast<GraphicRaycaster*>(ObjectDB::Find(id));
        if (r != nullptr && r->isActiveAndEnabled() && !r->isDestroying()) {
            out.push_back(r);
        }
    }
    return out;
}

void GraphicRaycaster::OnEnable() {
    EnabledRaycasters().push_back(instanceId());
}

void GraphicRaycaster::OnDisable() {
    // Removes every entry equal to this id, so the raycaster is off the list even if it had been
    // added twice.
    std::erase(EnabledRaycasters(), instanceId());
}

void GraphicRaycaster::ReadFields(const TemplateReader& reader) {
    m_ignoreReversedGraphics = reader.GetBool("ignoreReversedGraphics", m_ignoreReversedGraphics);
}

void GraphicRaycaster::WriteFields(TemplateWriter& writer) const {
    writer.SetBool("ignoreReversedGraphics", m_ignoreReversedGraphics);
}

}  // namespace engine
