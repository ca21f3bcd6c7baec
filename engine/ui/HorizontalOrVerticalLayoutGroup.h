#pragma once

#include "engine/ui/LayoutGroup.h"

namespace engine {

/// Children in a row (horizontal) or a column (vertical), spacing apart, inside the
/// padding. Along the row each child gets its minimum size, then up to its preferred size
/// as room allows (lerped), then its share of any room left by flexible size; with no
/// flexible child the row is aligned by childAlignment. Across the row each child fills
/// the inner size when flexible, else takes its preferred size (at least its minimum,
/// at most the inner size), aligned. childControl* off leaves that size of the children
/// alone (only placing them); childForceExpand* makes every child at least 1 flexible.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
    ENGINE_COMPONENT(HorizontalOrVerticalLayoutGroup)

public:
    float spacing() const { return m_spacing; }
    void SetSpacing(float spacing);
    bool childForceExpandWidth() const { return m_childForceExpandWidth; }
    void SetChildForceExpandWidth(bool value);
    bool childForceExpandHeight() const { return m_childForceExpandHeight; }
    void SetChildForceExpandHeight(bool value);
    bool childControlWidth() const { return m_childControlWidth; }
    void SetChildControlWidth(bool value);
    bool childControlHeight() const { return m_childControlHeight; }
    void SetChildControlHeight(bool value);

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(const RectTransform* child, int axis, bool controlSize,
                       bool childForceExpand, float& min, float& preferred, float& flexible) const;
    void Set(bool& field, bool value);

    float m_spacing = 0.0f;
    bool m_childForceExpandWidth = true;
    bool m_childForceExpandHeight = true;
    bool m_childControlWidth = true;
    bool m_childControlHeight = true;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
    ENGINE_COMPONENT(HorizontalLayoutGroup)

public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
    ENGINE_COMPONENT(VerticalLayoutGroup)

public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

}  // namespace engine
