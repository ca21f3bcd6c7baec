#pragma once

#include "engine/ui/LayoutGroup.h"

namespace engine {

/// Children in cells of cellSize, spacing apart, filled from startCorner along startAxis.
/// The cell count along the start axis comes from the constraint: a fixed number of
/// columns or rows, or as many as fit in the rectangle (flexible). The block of used
/// cells is aligned by childAlignment.
class GridLayoutGroup : public LayoutGroup {
    ENGINE_COMPONENT(GridLayoutGroup)

public:
    enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

    Corner startCorner() const { return m_startCorner; }
    void SetStartCorner(Corner corner);
    Axis startAxis() const { return m_startAxis; }
    void SetStartAxis(Axis axis);
    glm::vec2 cellSize() const { return m_cellSize; }
    void SetCellSize(glm::vec2 size);
    glm::vec2 spacing() const { return m_spacing; }
    void SetSpacing(glm::vec2 spacing);
    Constraint constraint() const { return m_constraint; }
    void SetConstraint(Constraint constraint);
    /// At least 1.
    int constraintCount() const { return m_constraintCount; }
    void SetConstraintCount(int count);

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

private:
    void SetCellsAlongAxis(int axis);
    /// Cells that fit along an axis of that size (at least 1).
    int CellsThatFit(int axis, float size) const;

    Corner m_startCorner = Corner::UpperLeft;
    Axis m_startAxis = Axis::Horizontal;
    glm::vec2 m_cellSize{100.0f, 100.0f};
    glm::vec2 m_spacing{0.0f};
    Constraint m_constraint = Constraint::Flexible;
    int m_constraintCount = 2;
};

}  // namespace engine
