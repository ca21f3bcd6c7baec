/*
 * Works out a UI rectangle from its anchors, pivot and size delta inside the parent's rectangle,
 * and stores the outcome as the x and y of the Transform's local position. Sizes are not cached:
 * each query climbs the parent chain. The anchored position is not stored either, but derived from
 * the Transform, so an edit to anchors, pivot or size would silently alter it here and below. The
 * setters therefore run through ChangeRect, which records anchored positions, applies the edit,
 * writes the positions back and then tells the listeners.
 */
#include "engine/ui/RectTransform.h"

#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/LayoutRebuilder.h"

namespace engine {
namespace {

void TellListeners(const GameObject& go) {
    // A listener may add components: walk over ids.
    std::vector<ObjectId> ids;
    for (const auto& c : go.components()) {
        if (dynamic_cast<IRectTransformListener*>(c.get()) != nullptr) {
            ids.push_back(c->instanceId());
        }
    }
    for (ObjectId id : ids) {
        // Each id is looked up again because an earlier listener may have destroyed or disabled
        // this component since the list was built.
        auto* c = static_cast<Component*>(ObjectDB::Find(id));
        if (c != nullptr && c->isActiveAndEnabled() && !c->isDestroying()) {
            dynamic_cast<IRectTransformListener*>(c)->OnRectTransformDimensionsChange();
        }
    }
}

}  // namespace

ENGINE_DEFINE_COMPONENT(RectTransform, Component)

RectTransform* RectTransform::Of(const Transform* transform) {
    return transform != nullptr ? Of(transform->gameObject()) : nullptr;
}

RectTransform* RectTransform::Of(const GameObject* object) {
    return object != nullptr ? object->GetComponent<RectTransform>() : nullptr;
}

RectTransform* RectTransform::Create(std::string name, RectTransform* parent) {
    GameObject* go = GameObject::Create(std::move(name));
    if (go == nullptr) {
        return nullptr;
    }
    RectTransform* rt = go->AddComponent<RectTransform>();
    if (parent != nullptr) {
        go->SetLayer(parent->gameObject()->layer());
        // The anchored position is measured while the node has no parent, then applied again from
        // the parent's anchor point. With the default anchors of 0.5 that point is the middle of
        // the parent's rectangle.
        rt->SetParent(parent->transform(), false);
    }
    return rt;
}

RectTransform* RectTransform::Ensure(GameObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    RectTransform* rt = Of(object);
    return rt != nullptr ? rt : object->AddComponent<RectTransform>();
}

RectTransform* RectTransform::parentRect() const {
    Transform* t = transform();
    return t != nullptr ? Of(t->parent()) : nullptr;
}

glm::vec2 RectTransform::ParentSize() const {
    const RectTransform* p = parentRect();
    return p != nullptr ? p->size() : glm::vec2(0.0f);
}

glm::vec2 RectTransform::size() const {
    // A parent 200 wide with anchors 0 and 1 and a sizeDelta of -20 gives 180. When both anchors
    // are equal the span is zero and sizeDelta is the size itself.
    return ParentSize() * (m_anchorMax - m_anchorMin) + m_sizeDelta;
}

Rect RectTransform::rect() const {
    const glm::vec2 s = size();
    return {-m_pivot.x * s.x, -m_pivot.y * s.y, s.x, s.y};
}

glm::vec2 RectTransform::AnchorReference() const {
    const RectTransform* p = parentRect();
    if (p == nullptr) {
        // Without a parent rectangle the anchors have no effect, and the anchored position equals
        // the local position.
        return glm::vec2(0.0f);
    }
    const Rect pr = p->rect();
    // Anchors 0.25 and 0.75 with pivot 0.5 give 0.5. In a parent rectangle starting at -100 and
    // 200 wide, the reference is then -100 + 200 * 0.5 = 0.
    const glm::vec2 anchor = m_anchorMin + (m_anchorMax - m_anchorMin) * m_pivot;
    return glm::vec2(pr.x, pr.y) + glm::vec2(pr.width, pr.height) * anchor;
}

void RectTransform::SetLocalXY(glm::vec2 xy) {
    Transform* t = transform();
    const glm::vec3 p = t->localPosition();
    t->SetLocalPosition({xy.x, xy.y, p.z});
}

glm::vec2 RectTransform::anchoredPosition() const {
    return glm::vec2(transform()->localPosition()) - AnchorReference();
}

void RectTransform::SetAnchoredPosition(glm::vec2 p) {
    SetLocalXY(AnchorReference() + p);
}

glm::vec3 RectTransform::anchoredPosition3D() const {
    return {anchoredPosition(), transform()->localPosition().z};
}

void RectTransform::SetAnchoredPosition3D(glm::vec3 p) {
    const glm::vec2 xy = AnchorReference() + glm::vec2(p);
    transform()->SetLocalPosition({xy.x, xy.y, p.z});
}

glm::vec2 RectTransform::offsetMin() const {
    return anchoredPosition() - m_sizeDelta * m_pivot;
}

// Moves the lower-left corner and leaves the upper-right one in place. With position 10, size
// delta 100 and pivot 0.5, offsetMin is -40; setting it to -30 gives size delta 90 and position
// 15, so offsetMax stays 60.
void RectTransform::SetOffsetMin(glm::vec2 v) {
    const glm::vec2 offset = v - offsetMin();
    const glm::vec2 position = anchoredPosition();
    SetSizeDelta(m_sizeDelta - offset);
    SetAnchoredPosition(position + offset * (glm::vec2(1.0f) - m_pivot));
}

glm::vec2 RectTransform::offsetMax() const {
    return anchoredPosition() + m_sizeDelta * (glm::vec2(1.0f) - m_pivot);
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
    const glm::vec2 offset = v - offsetMax();
    const glm::vec2 position = anchoredPosition();
    SetSizeDelta(m_sizeDelta + offset);
    // The pivot follows the moved corner by its own fraction, so the lower-left corner stays where
    // it was.
    SetAnchoredPosition(position + offset * m_pivot);
}

void RectTransform::CollectBelow(std::vector<std::pair<RectTransform*, glm::vec2>>& out) const {
    for (Transform* child : transform()->children()) {
        // A node without a rectangle sees a zero parent rectangle: nothing below it moves.
        if (RectTransform* rt = Of(child)) {
            out.emplace_back(rt, rt->anchoredPosition());
            rt->CollectBelow(out);
        }
    }
}

void RectTransform::ChangeRect(const std::function<void()>& change) {
    std::vector<std::pair<RectTransform*, glm::vec2>> kept;
    // This must come before the edit, since anchoredPosition() already depends on the new
    // rectangle afterwards. If a parent with pivot 0.5 grows from 200 to 300 wide, a child
    // anchored to its right edge at -10 moves from local x 90 to 140.
    CollectBelow(kept);
    const glm::vec2 own = anchoredPosition();
    change();
    SetLocalXY(AnchorReference() + own);
    // The order of these writes does not matter: AnchorReference reads sizes and pivots, which
    // moving a node leaves alone.
    for (auto& [rt, position] : kept) {
        rt->SetLocalXY(rt->AnchorReference() + position);
    }
    // Listeners run only after every position is written, so they see the finished rectangles.
    TellListeners(*gameObject());
    for (auto& entry : kept) {
        TellListeners(*entry.first->gameObject());
    }
}

void RectTransform::NotifyDimensionsChanged() {
    TellListeners(*gameObject());
    // Gathered after this node's own listeners have run, so rectangles they add or remove below
    // are taken into account.
    std::vector<std::pair<RectTransform*, glm::vec2>> below;
    CollectBelow(below);
    for (auto& entry : below) {
        TellListeners(*entry.first->gameObject());
    }
}

void RectTransform::SetAnchorMin(glm::vec2 v) {
    // An equal value skips the walk over the subtree and the notifications, as in the other
    // setters.
    if (v != m_anchorMin) {
        ChangeRect([&] { m_anchorMin = v; });
    }
}

void RectTransform::SetAnchorMax(glm::vec2 v) {
    if (v != m_anchorMax) {
        ChangeRect([&] { m_anchorMax = v; });
    }
}

void RectTransform::SetAnchors(glm::vec2 min, glm::vec2 max) {
    if (min != m_anchorMin || max != m_anchorMax) {
        // One ChangeRect for both anchors means one notification, and no listener sees the new
        // minimum with the old maximum.
        ChangeRect([&] {
            m_anchorMin = min;
            m_anchorMax = max;
        });
    }
}

void RectTransform::SetPivot(glm::vec2 v) {
    if (v != m_pivot) {
        // The anchored position is kept, so the rectangle shifts around it: at size 100, going
        // from pivot 0.5 to 0 moves the left edge from 50 below the pivot position onto it.
        ChangeRect([&] { m_pivot = v; });
    }
}

void RectTransform::SetSizeDelta(glm::vec2 v) {
    if (v != m_sizeDelta) {
        ChangeRect([&] { m_sizeDelta = v; });
    }
}

void RectTransform::GetLocalCorners(glm::vec3 (&corners)[4]) const {
    const Rect r = rect();
    corners[0] = {r.xMin(), r.yMin(), 0.0f};
    corners[1] = {r.xMin(), r.yMax(), 0.0f};
    corners[2] = {r.xMax(), r.yMax(), 0.0f};
    corners[3] = {r.xMax(), r.yMin(), 0.0f};
}

void RectTransform::GetWorldCorners(glm::vec3 (&corners)[4]) const {
    GetLocalCorners(corners);
    const glm::mat4 m = transform()->localToWorldMatrix();
    for (glm::vec3& c : corners) {
        // The w of 1 makes the matrix apply its translation as well as rotation and scale.
        c = glm::vec3(m * glm::vec4(c, 1.0f));
    }
}

void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
    const int i = static_cast<int>(axis);
    glm::vec2 delta = m_sizeDelta;
    // Takes the anchors' share off the wanted size: 150 in a parent 200 wide with anchors 0 and
    // 0.5 leaves a delta of 50.
    delta[i] = size - ParentSize()[i] * (m_anchorMax[i] - m_anchorMin[i]);
    SetSizeDelta(delta);
}

void RectTransform::SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size) {
    const int axis = edge == RectEdge::Top || edge == RectEdge::Bottom ? 1 : 0;
    const bool fromEnd = edge == RectEdge::Top || edge == RectEdge::Right;
    const float anchor = fromEnd ? 1.0f : 0.0f;
    glm::vec2 min = m_anchorMin;
    glm::vec2 max = m_anchorMax;
    // Both anchors fall on the edge, so the span on this axis is zero and the delta below is the
    // full size.
    min[axis] = anchor;
    max[axis] = anchor;
    glm::vec2 delta = m_sizeDelta;
    delta[axis] = size;
    glm::vec2 position = anchoredPosition();
    // The pivot's distance from the edge, negative when measured from the top or right. Inset 10,
    // size 100 and pivot 0.5 give 60 from the left and -60 from the right.
    position[axis] =
        fromEnd ? -inset - size * (1.0f - m_pivot[axis]) : inset + size * m_pivot[axis];
    if (min != m_anchorMin || max != m_anchorMax || delta != m_sizeDelta) {
        ChangeRect([&] {
            m_anchorMin = min;
            m_anchorMax = max;
            m_sizeDelta = delta;
        });
    }
    // Set after ChangeRect, which would otherwise put the old anchored position back.
    SetAnchoredPosition(position);
}

bool RectTransform::SetParent(Transform* parent, bool worldPositionStays) {
    // Both values depend on the current parent, so they are read before it changes.
    RectTransform* oldParent = parentRect();
    const glm::vec2 position = anchoredPosition();
    if (!transform()->SetParent(parent, worldPositionStays)) {
        return false;
    }
    if (!worldPositionStays) {
        // Puts the same anchored position against the new parent's rectangle. In the other case
        // the Transform has kept the world place, and the anchored position takes whatever value
        // follows from it.
        SetAnchoredPosition(position);
    }
    NotifyDimensionsChanged();
    if (oldParent != nullptr) {
        LayoutRebuilder::MarkLayoutForRebuild(oldParent);
    }
    LayoutRebuilder::MarkLayoutForRebuild(this);
    return true;
}

void RectTransform::SetSiblingIndex(int index) {
    transform()->SetSiblingIndex(index);
    LayoutRebuilder::MarkLayoutForRebuild(this);
}

void RectTransform::SetAsLastSibling() {
    if (Transform* p = transform()->parent()) {
        SetSiblingIndex(p->childCount());
    }
}

void RectTransform::ReadFields(const TemplateReader& reader) {
    // Parents read before children, so the parent's rectangle is final here.
    // Without an anchoredPosition the Transform's own position stands.
    m_anchorMin = reader.GetVec2("anchorMin", m_anchorMin);
    m_anchorMax = reader.GetVec2("anchorMax", m_anchorMax);
    m_pivot = reader.GetVec2("pivot", m_pivot);
    m_sizeDelta = reader.GetVec2("sizeDelta", m_sizeDelta);
    if (reader.Has("anchoredPosition")) {
        // Applied last because it is measured from the anchors and pivot just read. The fields
        // above are assigned directly, so reading them tells no listeners.
        SetAnchoredPosition(reader.GetVec2("anchoredPosition", glm::vec2(0.0f)));
    }
}

void RectTransform::WriteFields(TemplateWriter& writer) const {
    writer.SetVec2("anchorMin", m_anchorMin);
    writer.SetVec2("anchorMax", m_anchorMax);
    writer.SetVec2("pivot", m_pivot);
    writer.SetVec2("sizeDelta", m_sizeDelta);
    writer.SetVec2("anchoredPosition", anchoredPosition());
}

}  // namespace engine
