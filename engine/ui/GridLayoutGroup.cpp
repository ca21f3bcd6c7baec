/*
 * Lays children out in equal cells. The Calculate methods report the room the grid wants on each
 * axis, and the SetLayout methods then size and place the children. Under the flexible constraint
 * the row count is worked out from the rectangle's current width, so the width must be settled
 * before the vertical calculation. The horizontal layout pass only sets sizes; the vertical pass
 * places the children on both axes and so must come last.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/TemplateFields.h"

namespace engine {
namespace {

// Rounds up: 7 children in rows of 3 give (7 + 2) / 3 = 3 rows. Zero children give 0, so callers
// that need at least one row or column add their own floor.
int CeilDiv(int a, int b) {
    return b > 0 ? (a + b - 1) / b : a;
}

}  // namespace

ENGINE_DEFINE_COMPONENT(GridLayoutGroup, LayoutGroup)

void GridLayoutGroup::SetStartCorner(Corner corner) {
    m_startCorner = corner;
    SetDirty();
}

void GridLayoutGroup::SetStartAxis(Axis axis) {
    m_startAxis = axis;
    SetDirty();
}

void GridLayoutGroup::SetCellSize(glm::vec2 size) {
    m_cellSize = size;
    SetDirty();
}

void GridLayoutGroup::SetSpacing(glm::vec2 spacing) {
    m_spacing = spacing;
    SetDirty();
}

void GridLayoutGroup::SetConstraint(Constraint constraint) {
    m_constraint = constraint;
    SetDirty();
}

void GridLayoutGroup::SetConstraintCount(int count) {
    // The count is used as a divisor in SetCellsAlongAxis, so it must not reach 0; ReadFields
    // applies the same floor.
    m_constraintCount = std::max(1, count);
    SetDirty();
}

int GridLayoutGroup::CellsThatFit(int axis, float size) const {
    const float step = m_cellSize[axis] + m_spacing[axis];
    const float pad = axis == 0 ? padding().horizontal() : padding().vertical();
    // Negative spacing can cancel the cell size. Dividing by such a step is meaningless, so all
    // children go on one line.
    if (step <= 0.0f) {
        return std::max(1, static_cast<int>(rectChildren().size()));
    }
    // n cells have only n - 1 gaps, hence the one spacing added back: size 320, no padding, cells
    // of 100 and spacing 10 give 330.001 / 110, so 3. The 0.001 keeps an exact fit from being
    // rounded down to one cell fewer.
    const float fit = std::floor((size - pad + m_spacing[axis] + 0.001f) / step);
    // Clamped before the conversion: a huge rectangle must not overflow the int.
    return static_cast<int>(std::clamp(fit, 1.0f, 1e6f));
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int count = static_cast<int>(rectChildren().size());
    int minColumns = 1;
    int preferredColumns = 1;
    // A fixed constraint leaves no range between minimum and preferred width. With fixed rows the
    // columns follow from the children: 7 children in 2 rows need 4 columns.
    if (m_constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = m_constraintCount;
    } else if (m_constraint == Constraint::FixedRowCount) {
        minColumns = preferredColumns = CeilDiv(count, m_constraintCount);
    } else {
        // Flexible grids can shrink to one column but prefer a near-square block: 10 children have
        // a root of about 3.16, so 4 columns.
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    const float pad = padding().horizontal();
    const float step = m_cellSize.x + m_spacing.x;
    // One spacing is taken off because the last column has no gap after it: 3 columns of 100,
    // spacing 10 and padding 20 give 20 + 330 - 10 = 340.
    SetLayoutInputForAxis(pad + step * static_cast<float>(minColumns) - m_spacing.x,
                          pad + step * static_cast<float>(preferredColumns) - m_spacing.x, -1.0f,
                          0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    const int count = static_cast<int>(rectChildren().size());
    int minRows = 1;
    if (m_constraint == Constraint::FixedColumnCount) {
        minRows = CeilDiv(count, m_constraintCount);
    } else if (m_constraint == Constraint::FixedRowCount) {
        minRows = m_constraintCount;
    } else {
        // Depends on the width the rectangle has now: 10 children with 3 fitting across need 4
        // rows.
        minRows = CeilDiv(count, CellsThatFit(0, rectTransform()->size().x));
    }
    const float space = padding().vertical() +
                        (m_cellSize.y + m_spacing.y) * static_cast<float>(minRows) - m_spacing.y;
    SetLayoutInputForAxis(space, space, -1.0f, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() {
    SetCellsAlongAxis(0);
}

void GridLayoutGroup::SetLayoutVertical() {
    SetCellsAlongAxis(1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    const auto& children = rectChildren();
    const int count = static_cast<int>(children.size());
    if (axis == 0) {
        // Sizes first; positions need both axes and come in the vertical pass.
        for (RectTransform* child : children) {
            // With both anchors on one point the size delta is the child's full size, independent
            // of the parent's.
            child->SetAnchors({0.0f, 1.0f}, {0.0f, 1.0f});
            child->SetSizeDelta(m_cellSize);
        }
        return;
    }
    const glm::vec2 size = rectTransform()->size();
    int cellsX = 1;
    int cellsY = 1;
    if (m_constraint == Constraint::FixedColumnCount) {
        cellsX = m_constraintCount;
        cellsY = std::max(1, CeilDiv(count, cellsX));
    } else if (m_constraint == Constraint::FixedRowCount) {
        cellsY = m_constraintCount;
        cellsX = std::max(1, CeilDiv(count, cellsY));
    } else {
        cellsX = CellsThatFit(0, size.x);
        cellsY = CellsThatFit(1, size.y);
    }
    // Reads the corner's number as two bits, x in the low one and y in the high one: UpperRight =
    // 1 gives x 1, y 0 and LowerLeft = 2 gives x 0, y 1. Renumbering Corner breaks this.
    const int cornerX = static_cast<int>(m_startCorner) % 2;
    const int cornerY = static_cast<int>(m_startCorner) / 2;
    int perMainAxis, actualX, actualY;
    if (m_startAxis == Axis::Horizontal) {
        perMainAxis = cellsX;
        // Counts the cells really used, so that alignment moves the filled block and not the empty
        // grid: 2 children where 5 columns fit give actualX = 2.
        actualX = std::clamp(cellsX, 1, std::max(1, count));
        actualY = std::clamp(cellsY, 1, std::max(1, CeilDiv(count, perMainAxis)));
    } else {
        perMainAxis = cellsY;
        actualY = std::clamp(cellsY, 1, std::max(1, count));
        actualX = std::clamp(cellsX, 1, std::max(1, CeilDiv(count, perMainAxis)));
    }
    const glm::vec2 required{
        static_cast<float>(actualX) * m_cellSize.x + static_cast<float>(actualX - 1) * m_spacing.x,
        static_cast<float>(actualY) * m_cellSize.y + static_cast<float>(actualY - 1) * m_spacing.y};
    const glm::vec2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
    for (int i = 0; i < count; ++i) {
        // The remainder runs along the start axis and the quotient across it. With 3 per line,
        // child 5 lands at x 2, y 1 when filling horizontally and at x 1, y 2 when filling
        // vertically.
        int x = m_startAxis == Axis::Horizontal ? i % perMainAxis : i / perMainAxis;
        int y = m_startAxis == Axis::Horizontal ? i / perMainAxis : i % perMainAxis;
        // Mirrors the position inside the used block: with 3 columns, column 0 becomes 2. The
        // order of the children is untouched.
        if (cornerX == 1) {
            x = actualX - 1 - x;
        }
        if (cornerY == 1) {
            y = actualY - 1 - y;
        }
        RectTransform* child = children[static_cast<size_t>(i)];
        SetChildAlongAxis(child, 0, start.x + (m_cellSize.x + m_spacing.x) * static_cast<float>(x),
                          m_cellSize.x);
        SetChildAlongAxis(child, 1, start.y + (m_cellSize.y + m_spacing.y) * static_cast<float>(y),
                          m_cellSize.y);
    }
}

void GridLayoutGroup::ReadFields(const TemplateReader& reader) {
    LayoutGroup::ReadFields(reader);
    const int corner = reader.GetInt("startCorner", static_cast<int>(m_startCorner));
    // A number outside the enum keeps the present corner, so the cast never makes an unnamed
    // value; constraint is handled the same way. For startAxis anything but 1 means horizontal.
    m_startCorner = corner >= 0 && corner <= 3 ? static_cast<Corner>(corner) : m_startCorner;
    m_startAxis = reader.GetInt("startAxis", static_cast<int>(m_startAxis)) == 1 ? Axis::Vertical
                                                                                 : Axis::Horizontal;
    m_cellSize = reader.GetVec2("cellSize", m_cellSize);
    m_spacing = reader.GetVec2("spacing", m_spacing);
    const int constraint = reader.GetInt("constraint", static_cast<int>(m_constraint));
    m_constraint =
        constraint >= 0 && constraint <= 2 ? static_cast<Constraint>(constraint) : m_constraint;
    m_constraintCount = std::max(1, reader.GetInt("constraintCount", m_constraintCount));
}

void GridLayoutGroup::WriteFields(TemplateWriter& writer) const {
    LayoutGroup::WriteFields(writer);
    // The enums are stored as plain numbers, so changing their values changes what existing
    // templates mean.
    writer.SetInt("startCorner", static_cast<int>(m_startCorner));
    writer.SetInt("startAxis", static_cast<int>(m_startAxis));
    writer.SetVec2("cellSize", m_cellSize);
    writer.SetVec2("spacing", m_spacing);
    writer.SetInt("constraint", static_cast<int>(m_constraint));
    writer.SetInt("constraintCount", m_constraintCount);
}

}  // namespace engine
