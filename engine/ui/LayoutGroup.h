#pragma once

#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Behaviour.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/RectTransform.h"

namespace engine {

/// Base of the groups that place their children: the children taken are the active ones
/// with a rectangle that no layout element tells to be ignored, in sibling order. The
/// group also answers for its own sizes (the children's totals plus padding). Changes of
/// its settings, its size, or its children (added, removed, reordered, switched on or
/// off) mark the layout for rebuild.
class LayoutGroup : public Behaviour,
                    public ILayoutElement,
                    public ILayoutGroup,
                    public IRectTransformListener {
    ENGINE_COMPONENT(LayoutGroup)

public:
    const RectOffset& padding() const { return m_padding; }
    void SetPadding(const RectOffset& padding);
    TextAnchor childAlignment() const { return m_childAlignment; }
    void SetChildAlignment(TextAnchor alignment);

    void CalculateLayoutInputHorizontal() override;
    float minWidth() const override { return m_totalMin.x; }
    float preferredWidth() const override { return m_totalPreferred.x; }
    float flexibleWidth() const override { return m_totalFlexible.x; }
    float minHeight() const override { return m_totalMin.y; }
    float preferredHeight() const override { return m_totalPreferred.y; }
    float flexibleHeight() const override { return m_totalFlexible.y; }
    int layoutPriority() const override { return 0; }

    void OnRectTransformDimensionsChange() override { SetDirty(); }
    void SetDirty();
    /// Marks every enabled group whose children changed since its last look.
    static void CheckChildrenOfAll();

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;

    RectTransform* rectTransform() const { return RectTransform::Of(gameObject()); }
    const std::vector<RectTransform*>& rectChildren() const { return m_rectChildren; }
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    float GetTotalMinSize(int axis) const { return m_totalMin[axis]; }
    float GetTotalPreferredSize(int axis) const { return m_totalPreferred[axis]; }
    float GetTotalFlexibleSize(int axis) const { return m_totalFlexible[axis]; }
    /// Where content of that size (without padding) starts along the axis, by alignment.
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    /// 0, 0.5 or 1 along the axis (vertical runs from the top).
    float GetAlignmentOnAxis(int axis) const;
    /// Anchors the child to the top-left and places it pos from that edge (size kept).
    void SetChildAlongAxis(RectTransform* child, int axis, float pos) const;
    void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) const;

private:
    std::vector<std::pair<ObjectId, bool>> ChildSignature() const;

    RectOffset m_padding;
    TextAnchor m_childAlignment = TextAnchor::UpperLeft;
    glm::vec2 m_totalMin{0.0f};
    glm::vec2 m_totalPreferred{0.0f};
    glm::vec2 m_totalFlexible{0.0f};
    std::vector<RectTransform*> m_rectChildren;  // valid during one rebuild
    std::vector<std::pair<ObjectId, bool>> m_lastChildren;
};

}  // namespace engine
