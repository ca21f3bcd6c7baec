/*
 * Holds one algorithm for rows and columns, which the two small classes at the end call with an
 * axis (0 for width, 1 for height) and their direction. CalcAlongAxis combines the children's
 * minimum, preferred and flexible sizes into totals for the group. SetChildrenAlongAxis reads
 * those totals back to share out the real size, so the calculation for an axis must run before its
 * placement. Both get their numbers from GetChildSizes and must pass it the same settings, or the
 * shares would not add up to the totals.
 */
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "engine/scene/TemplateFields.h"
#include "engine/ui/LayoutUtility.h"

namespace engine {
namespace {

// Bounds may cross (a minimum above the room); the minimum wins then.
float ClampMinFirst(float value, float min, float max) {
    // The order of the tests matters: value 50 with minimum 80 and maximum 60 gives 80. std::clamp
    // is undefined for crossed bounds.
    return value < min ? min : (value > max ? max : value);
}

}  // namespace

ENGINE_DEFINE_ABSTRACT_COMPONENT(HorizontalOrVerticalLayoutGroup, LayoutGroup)
ENGINE_DEFINE_COMPONENT(HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup)
ENGINE_DEFINE_COMPONENT(VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup)

void HorizontalOrVerticalLayoutGroup::SetSpacing(float spacing) {
    if (spacing != m_spacing) {
        m_spacing = spacing;
        SetDirty();
    }
}

// Takes one of the four flags by reference, so that their setters share the test that avoids a
// needless new layout.
void HorizontalOrVerticalLayoutGroup::Set(bool& field, bool value) {
    if (field != value) {
        field = value;
        SetDirty();
    }
}

void HorizontalOrVerticalLayoutGroup::SetChildForceExpandWidth(bool value) {
    Set(m_childForceExpandWidth, value);
}
void HorizontalOrVerticalLayoutGroup::SetChildForceExpandHeight(bool value) {
    Set(m_childForceExpandHeight, value);
}
void HorizontalOrVerticalLayoutGroup::SetChildControlWidth(bool value) {
    Set(m_childControlWidth, value);
}
void HorizontalOrVerticalLayoutGroup::SetChildControlHeight(bool value) {
    Set(m_childControlHeight, value);
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(const RectTransform* child, int axis,
                                                    bool controlSize, bool childForceExpand,
                                                    float& min, float& preferred,
                                                    float& flexible) const {
    // A child whose size is not controlled reports its present size as both minimum and preferred,
    // so it is never squeezed.
    if (!controlSize) {
        min = child->sizeDelta()[axis];
        preferred = min;
        flexible = 0.0f;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    if (childForceExpand) {
        // A floor, not a replacement: flexible 0 becomes 1 and 3 stays 3. It also applies to
        // children that are not controlled; their slot grows while they keep their size.
        flexible = std::max(flexible, 1.0f);
    }
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    const float combinedPadding = axis == 0 ? padding().horizontal() : padding().vertical();
    const bool controlSize = axis == 0 ? m_childControlWidth : m_childControlHeight;
    const bool forceExpand = axis == 0 ? m_childForceExpandWidth : m_childForceExpandHeight;
    float totalMin = combinedPadding;
    float totalPreferred = combinedPadding;
    float totalFlexible = 0.0f;
    // True for the height of a row and the width of a column, the axis on which the children lie
    // side by side and do not add up.
    const bool alongOtherAxis = isVertical != (axis == 1);
    for (const RectTransform* child : rectChildren()) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        // Across, the largest child decides; along, the sizes add up. Minimums of 30 and 50 with
        // padding 10 and spacing 5 give 60 across and 10 + 35 + 55 - 5 = 95 along.
        if (alongOtherAxis) {
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + m_spacing;
            totalPreferred += preferred + m_spacing;
            totalFlexible += flexible;
        }
    }
    // The loop added a gap after every child, the last one included. An empty group added none, so
    // nothing may be taken off.
    if (!alongOtherAxis && !rectChildren().empty()) {
        totalMin -= m_spacing;
        totalPreferred -= m_spacing;
    }
    // Preferred must not fall below minimum, since placement divides by their difference.
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    const float size = rectTransform()->size()[axis];
    const bool controlSize = axis == 0 ? m_childControlWidth : m_childControlHeight;
    const bool forceExpand = axis == 0 ? m_childForceExpandWidth : m_childForceExpandHeight;
    const float alignmentOnAxis = GetAlignmentOnAxis(axis);
    const float axisPadding = axis == 0 ? padding().horizontal() : padding().vertical();
    const bool alongOtherAxis = isVertical != (axis == 1);
    if (alongOtherAxis) {
        const float innerSize = size - axisPadding;
        for (RectTransform* child : rectChildren()) {
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
            // A flexible child has the full size as its upper bound, so with padding that is not
            // negative it gets the whole inner size. Others stop at their preferred size: inner
            // 200 and preferred 80 give 80.
            const float required =
                ClampMinFirst(innerSize, min, flexible > 0.0f ? size : preferred);
            const float startOffset = GetStartOffset(axis, required);
            if (controlSize) {
                SetChildAlongAxis(child, axis, startOffset, required);
            } else {
                // The child keeps its size and is aligned inside its slot: slot 200, child 80 and
                // alignment 0.5 give an offset of 60.
                const float offsetInCell = (required - child->sizeDelta()[axis]) * alignmentOnAxis;
                SetChildAlongAxis(child, axis, startOffset + offsetInCell);
            }
        }
        return;
    }
    float pos = axis == 0 ? padding().left : padding().top;
    float itemFlexibleMultiplier = 0.0f;
    const float surplus = size - GetTotalPreferredSize(axis);
    // Room beyond the preferred total either shifts the whole line by its alignment, when nothing
    // is flexible, or is shared out. A surplus of 60 over a flexible total of 3 gives 20 per unit,
    // so a child with flexible 2 grows by 40.
    if (surplus > 0.0f) {
        if (GetTotalFlexibleSize(axis) == 0.0f) {
            // The padding is taken off because GetStartOffset is given the size of the content
            // alone, as in the branch above.
            pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - axisPadding);
        } else if (GetTotalFlexibleSize(axis) > 0.0f) {
            itemFlexibleMultiplier = surplus / GetTotalFlexibleSize(axis);
        }
    }
    float minMaxLerp = 0.0f;
    // Equal totals would divide by zero. Otherwise minimum 100, preferred 200 and size 150 give
    // 0.5, and each child gets half the way from its minimum to its preferred size. Below the
    // minimum total the factor stays 0, so children keep their minimum and run past the end.
    if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis)) {
        minMaxLerp = std::clamp(
            (size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)),
            0.0f, 1.0f);
    }
    for (RectTransform* child : rectChildren()) {
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        const float childSize =
            min + (preferred - min) * minMaxLerp + flexible * itemFlexibleMultiplier;
        if (controlSize) {
            SetChildAlongAxis(child, axis, pos, childSize);
        } else {
            const float offsetInCell = (childSize - child->sizeDelta()[axis]) * alignmentOnAxis;
            SetChildAlongAxis(child, axis, pos + offsetInCell);
        }
        // Advances by the slot, not by the child's own size, so an uncontrolled child still takes
        // up its full share.
        pos += childSize + m_spacing;
    }
}

void HorizontalOrVerticalLayoutGroup::ReadFields(const TemplateReader& reader) {
    LayoutGroup::ReadFields(reader);
    // The keys must match those in WriteFields, and each field's present value is passed as the
    // fallback.
    m_spacing = reader.GetFloat("spacing", m_spacing);
    m_childForceExpandWidth = reader.GetBool("childForceExpandWidth", m_childForceExpandWidth);
    m_childForceExpandHeight = reader.GetBool("childForceExpandHeight", m_childForceExpandHeight);
    m_childControlWidth = reader.GetBool("childControlWidth", m_childControlWidth);
    m_childControlHeight = reader.GetBool("childControlHeight", m_childControlHeight);
}

void HorizontalOrVerticalLayoutGroup::WriteFields(TemplateWriter& writer) const {
    LayoutGroup::WriteFields(writer);
    writer.SetFloat("spacing", m_spacing);
    writer.SetBool("childForceExpandWidth", m_childForceExpandWidth);
    writer.SetBool("childForceExpandHeight", m_childForceExpandHeight);
    writer.SetBool("childControlWidth", m_childControlWidth);
    writer.SetBool("childControlHeight", m_childControlHeight);
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    // Of the two calculations only the horizontal one runs the base class step; the vertical one
    // goes straight to CalcAlongAxis.
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() {
    CalcAlongAxis(1, false);
}
void HorizontalLayoutGroup::SetLayoutHorizontal() {
    SetChildrenAlongAxis(0, false);
}
void HorizontalLayoutGroup::SetLayoutVertical() {
    SetChildrenAlongAxis(1, false);
}

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    // For a column the width is the cross axis, so this takes the widest child, while the vertical
    // calculation adds up heights and spacing.
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() {
    CalcAlongAxis(1, true);
}
void VerticalLayoutGroup::SetLayoutHorizontal() {
    SetChildrenAlongAxis(0, true);
}
void VerticalLayoutGroup::SetLayoutVertical() {
    SetChildrenAlongAxis(1, true);
}

}  // namespace engine
