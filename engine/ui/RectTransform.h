#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Rect.h"
#include "engine/scene/Component.h"

namespace engine {

enum class RectAxis { Horizontal = 0, Vertical = 1 };
enum class RectEdge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

/// Components told when their object's rectangle changes size or place within its own
/// node (a parent resized, anchors, pivot or size changed). Only active, enabled
/// components are told.
class IRectTransformListener {
public:
    virtual void OnRectTransformDimensionsChange() = 0;

protected:
    ~IRectTransformListener() = default;
};

/// The rectangle of a UI node, kept beside the object's Transform (every scene object has
/// exactly one plain Transform, so the rectangle is a companion component rather than a
/// second transform). It drives the x and y of the Transform's local position; z, rotation
/// and scale stay the Transform's own.
///
/// The rectangle is placed inside the parent's rectangle (a zero rectangle at the origin
/// when the parent has none): the anchors are fractions of the parent's rectangle, the
/// size is the anchors' span plus sizeDelta, the pivot is a fraction of this rectangle,
/// and anchoredPosition is the pivot's offset from the anchor point (the anchors lerped
/// by the pivot). anchoredPosition is derived from the Transform's local position, so
/// moving the Transform moves the rectangle; when a parent's rectangle changes, children
/// keep their anchoredPosition (their Transforms move). Units are the parent's local
/// units; under a root canvas those are canvas units.
class RectTransform : public Component {
    ENGINE_COMPONENT(RectTransform)

public:
    /// The rectangle of a node or object, or nullptr when it has none.
    static RectTransform* Of(const Transform* transform);
    static RectTransform* Of(const GameObject* object);
    /// A new object with a rectangle, under parent (nullptr: a root), local values kept.
    static RectTransform* Create(std::string name, RectTransform* parent = nullptr);
    /// The object's rectangle, added first when it has none.
    static RectTransform* Ensure(GameObject* object);

    /// The parent node's rectangle, or nullptr.
    RectTransform* parentRect() const;

    const glm::vec2& anchorMin() const { return m_anchorMin; }
    void SetAnchorMin(glm::vec2 v);
    const glm::vec2& anchorMax() const { return m_anchorMax; }
    void SetAnchorMax(glm::vec2 v);
    /// Both anchors at once.
    void SetAnchors(glm::vec2 min, glm::vec2 max);
    const glm::vec2& pivot() const { return m_pivot; }
    void SetPivot(glm::vec2 v);
    const glm::vec2& sizeDelta() const { return m_sizeDelta; }
    void SetSizeDelta(glm::vec2 v);
    glm::vec2 anchoredPosition() const;
    void SetAnchoredPosition(glm::vec2 p);
    /// anchoredPosition with the Transform's local z.
    glm::vec3 anchoredPosition3D() const;
    void SetAnchoredPosition3D(glm::vec3 p);
    /// The lower-left and upper-right corners relative to the anchors' corners.
    glm::vec2 offsetMin() const;
    void SetOffsetMin(glm::vec2 v);
    glm::vec2 offsetMax() const;
    void SetOffsetMax(glm::vec2 v);

    /// In this node's local space: the pivot is the origin.
    Rect rect() const;
    glm::vec2 size() const;
    /// Bottom-left, top-left, top-right, bottom-right, at z 0 of this node.
    void GetLocalCorners(glm::vec3 (&corners)[4]) const;
    void GetWorldCorners(glm::vec3 (&corners)[4]) const;

    /// Resizes along one axis to size, keeping the anchors and the pivot's place.
    void SetSizeWithCurrentAnchors(RectAxis axis, float size);
    /// Anchors to one edge of the parent, inset from it, with that size along its axis.
    void SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size);

    /// Reparents. With worldPositionStays the world place is kept; otherwise the anchors,
    /// size and anchoredPosition are. Layouts of both parents are marked for rebuild.
    bool SetParent(Transform* parent, bool worldPositionStays = true);
    /// Transform sibling order, marking the parent's layout for rebuild.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    /// Tells this node and its rectangles below that their rectangles changed.
    void NotifyDimensionsChanged();

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    bool takesFrameCalls() const override { return false; }

private:
    /// Where the pivot sits, in the parent's local space, at anchoredPosition 0.
    glm::vec2 AnchorReference() const;
    glm::vec2 ParentSize() const;
    void SetLocalXY(glm::vec2 xy);
    /// Runs change while this node and the rectangles below it keep their anchoredPosition.
    void ChangeRect(const std::function<void()>& change);
    void CollectBelow(std::vector<std::pair<RectTransform*, glm::vec2>>& out) const;

    glm::vec2 m_anchorMin{0.5f};
    glm::vec2 m_anchorMax{0.5f};
    glm::vec2 m_pivot{0.5f};
    glm::vec2 m_sizeDelta{100.0f};
};

}  // namespace engine
