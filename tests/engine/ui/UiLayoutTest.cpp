/*
 * Checks where layout groups, grids and size fitters put rectangles, and how large they make them.
 * Tests build a small tree under a root canvas, give children sizes through LayoutElement or real
 * text, and let a layout pass run, either by ending a frame or by forcing a rebuild. Positions are
 * then compared as boxes measured from the parent's top-left corner, so the expected numbers read
 * downwards as a column does. Without a pass, changes leave the rectangles where they were.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "engine/scene/Instantiate.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/LayoutUtility.h"
#include "engine/ui/Text.h"

#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

/// A child's place in its parent: left and top edges measured from the parent's left and
/// top edges, then width and height.
glm::vec4 Box(const RectTransform* child) {
    const RectTransform* parent = child->parentRect();
    const Rect pr = parent->rect();
    glm::vec3 corners[4];
    child->GetLocalCorners(corners);
    // Corner 1 is the top-left one, relative to the child's pivot; adding the local position moves
    // it into the space of the parent's rectangle. In a centred 200 × 300 parent, a corner at
    // (-90, 140) gives left -90 + 100 = 10 and top 150 - 140 = 10.
    const glm::vec3 topLeft = child->transform()->localPosition() + corners[1];
    const glm::vec2 size = child->size();
    return {topLeft.x - pr.xMin(), pr.yMax() - topLeft.y, size.x, size.y};
}

void ExpectBox(const RectTransform* child, glm::vec4 expected) {
    // The child's name goes into each message because the reported line is in this helper and not
    // in the calling test.
    const glm::vec4 b = Box(child);
    EXPECT_NEAR(b.x, expected.x, 1e-3f) << child->gameObject()->name() << " left";
    EXPECT_NEAR(b.y, expected.y, 1e-3f) << child->gameObject()->name() << " top";
    EXPECT_NEAR(b.z, expected.z, 1e-3f) << child->gameObject()->name() << " width";
    EXPECT_NEAR(b.w, expected.w, 1e-3f) << child->gameObject()->name() << " height";
}

class UiLayoutTest : public UiTest {
public:
    // The UiTest constructor has run by now, so the canvas is created on a screen that already has
    // its size.
    UiLayoutTest() { m_root = RectOf(MakeCanvas("Canvas")); }

    RectTransform* Child(RectTransform* parent, const std::string& name, float preferredWidth,
                         float preferredHeight, float flexibleHeight = -1.0f) {
        RectTransform* rt = RectTransform::Create(name, parent);
        auto* e = rt->gameObject()->AddComponent<LayoutElement>();
        e->SetPreferredWidth(preferredWidth);
        e->SetPreferredHeight(preferredHeight);
        // The default of -1 means no claim on spare room: in the flexible test A and C keep their
        // heights while B grows.
        e->SetFlexibleHeight(flexibleHeight);
        return rt;
    }

    RectTransform* m_root;
};

// A column of 200 × 300 with padding 10 and spacing 5; children want 50, 30 and 40.
class UiColumnTest : public UiLayoutTest {
public:
    UiColumnTest() {
        m_column = RectTransform::Create("Column", m_root);
        m_column->SetSizeDelta({200, 300});
        m_group = m_column->gameObject()->AddComponent<VerticalLayoutGroup>();
        m_group->SetPadding({10, 10, 10, 10});
        m_group->SetSpacing(5);
        // Expansion in height is turned off so that children get just their preferred heights;
        // expansion in width stays on, which is why they end up 180 wide though they ask for 60.
        m_group->SetChildForceExpandHeight(false);
        m_a = Child(m_column, "A", 60, 50);
        m_b = Child(m_column, "B", 60, 30);
        m_c = Child(m_column, "C", 60, 40);
    }

    RectTransform* m_column;
    VerticalLayoutGroup* m_group;
    RectTransform *m_a, *m_b, *m_c;
};

TEST_F(UiColumnTest, PreferredSizesStackFromTheTop) {
    Frames(1);
    // Each top is the previous top plus its height plus the spacing: 10 + 50 + 5 = 65, then 65 +
    // 30 + 5 = 100. The width is 200 less 10 of padding on each side.
    ExpectBox(m_a, {10, 10, 180, 50});
    ExpectBox(m_b, {10, 65, 180, 30});
    ExpectBox(m_c, {10, 100, 180, 40});
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(m_column), 20 + 120 + 10);
}

TEST_F(UiColumnTest, ForcedExpansionSharesTheRoomLeft) {
    m_group->SetChildForceExpandHeight(true);
    Frames(1);
    ExpectBox(m_a, {10, 10, 180, 100});  // 150 left over, 50 each
    ExpectBox(m_b, {10, 115, 180, 80});
    ExpectBox(m_c, {10, 200, 180, 90});
}

TEST_F(UiColumnTest, FlexibleChildTakesTheRoomLeft) {
    // B is the only flexible child, so its weight of 2 is the whole total and it takes all 150
    // left over: 30 + 150 = 180. C moves down to 65 + 180 + 5 = 250.
    m_b->gameObject()->GetComponent<LayoutElement>()->SetFlexibleHeight(2);
    Frames(1);
    ExpectBox(m_a, {10, 10, 180, 50});
    ExpectBox(m_b, {10, 65, 180, 180});
    ExpectBox(m_c, {10, 250, 180, 40});
}

TEST_F(UiColumnTest, TooLittleRoomShrinksFromPreferredTowardsMinimum) {
    m_column->SetSizeDelta({200, 100});
    m_a->gameObject()->GetComponent<LayoutElement>()->SetMinHeight(30);
    Frames(1);
    // Minimums 30 + 0 + 0 and preferred 120, plus 30 of padding and spacing: at 100 the
    // children get 40/90 of the way from minimum to preferred.
    const float t = (100.0f - 60.0f) / (150.0f - 60.0f);
    // With t = 4/9 the heights are about 38.9, 13.3 and 17.8. Together they fill the 70 that
    // remain of 100 after padding and spacing.
    ExpectBox(m_a, {10, 10, 180, 30 + 20 * t});
    ExpectBox(m_b, {10, 15 + 30 + 20 * t, 180, 30 * t});
}

TEST_F(UiColumnTest, AlignmentPlacesTheBlockWithoutExpansion) {
    m_group->SetChildAlignment(TextAnchor::LowerCenter);
    m_group->SetChildControlWidth(false);
    m_group->SetChildForceExpandWidth(false);
    for (RectTransform* child : {m_a, m_b, m_c}) {
        // With width control off, the group reads a child's own width and ignores the preferred
        // width of its LayoutElement, so the width has to be set on the rectangle.
        child->SetSizeDelta({60, child->sizeDelta().y});
    }
    Frames(1);
    // 150 tall block in 300: starts 150 lower; 60 wide in 180 of inner width: centred.
    ExpectBox(m_a, {70, 160, 60, 50});
    // The top of C is 160 + 50 + 5 + 30 + 5 = 250, which leaves exactly the bottom padding below
    // it.
    ExpectBox(m_c, {70, 250, 60, 40});
}

TEST_F(UiColumnTest, ChangesAreLaidOutAtTheEndOfTheFrameOrWhenForced) {
    Frames(1);
    RectTransform* d = Child(m_column, "D", 60, 20);
    m_b->gameObject()->SetActive(false);
    ExpectBox(m_c, {10, 100, 180, 40});  // nothing yet
    Frames(1);
    // The inactive B gives up both its height and its spacing: C moves to 10 + 50 + 5 = 65 and D
    // follows at 65 + 40 + 5 = 110.
    ExpectBox(m_c, {10, 65, 180, 40});
    ExpectBox(d, {10, 110, 180, 20});

    // The new element has no values set, so it must not override the preferred height of 40 from
    // the first one.
    m_c->gameObject()->AddComponent<LayoutElement>();  // a second element, same priority
    d->gameObject()->GetComponent<LayoutElement>()->SetIgnoreLayout(true);
    m_a->SetAsLastSibling();
    LayoutRebuilder::ForceRebuildLayoutImmediate(m_column);
    // The order is now C, D, A, with D ignored and B inactive. C starts at the padding and A at 10
    // + 40 + 5 = 55. No frame has passed since the changes.
    ExpectBox(m_c, {10, 10, 180, 40});
    ExpectBox(m_a, {10, 55, 180, 50});
}

TEST_F(UiLayoutTest, RowOfTextsSizedByTheirContent) {
    RectTransform* row = RectTransform::Create("Row", m_root);
    // The starting size is smaller than the content, so the row reaches its expected size only if
    // the fitter enlarges it.
    row->SetSizeDelta({10, 10});
    auto* group = row->gameObject()->AddComponent<HorizontalLayoutGroup>();
    group->SetSpacing(4);
    group->SetPadding({3, 3, 2, 2});
    group->SetChildForceExpandWidth(false);
    group->SetChildForceExpandHeight(false);
    auto* fitter = row->gameObject()->AddComponent<ContentSizeFitter>();
    fitter->SetHorizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    std::vector<Text*> texts;
    for (const char* s : {"ab", "abcd", "x"}) {
        RectTransform* rt = RectTransform::Create(s, row);
        auto* text = rt->gameObject()->AddComponent<Text>();
        text->SetFontSize(10);
        text->SetHorizontalOverflow(Text::HorizontalWrapMode::Overflow);
        text->SetText(s);
        texts.push_back(text);
    }
    Frames(1);
    // The texts are 10, 20 and 5 wide at 5 per character, and 12 high. The second starts after
    // padding, first text and spacing: 3 + 10 + 4 = 17.
    ExpectVec2Near(row->size(), {3 + 10 + 4 + 20 + 4 + 5 + 3, 2 + 12 + 2});
    ExpectBox(RectOf(texts[1]), {17, 2, 20, 12});

    texts[2]->SetText("xyz");  // a text change reaches the fitter through the group
    Frames(1);
    // Two more characters add 10 to the width of 49; the height stays the same.
    ExpectVec2Near(row->size(), {59, 16});
}

TEST_F(UiLayoutTest, FitterSizesAWrappingText) {
    RectTransform* rt = RectTransform::Create("Label", m_root);
    rt->SetSizeDelta({40, 10});
    auto* text = rt->gameObject()->AddComponent<Text>();
    text->SetFontSize(10);
    text->SetText("one two three");
    auto* fitter = rt->gameObject()->AddComponent<ContentSizeFitter>();
    // Only the height is fitted. The width of 40 stays as set and decides where the text wraps,
    // which in turn decides the height.
    fitter->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    Frames(1);
    ExpectVec2Near(rt->size(), {40, 24});  // "one two" / "three"
    text->SetText("one two three four five");
    Frames(1);
    // "four five" would need 45, so the lines are "one two", "three", "four" and "five": 4 × 12 =
    // 48.
    ExpectVec2Near(rt->size(), {40, 48});  // "three four" would be 50 wide
}

TEST_F(UiLayoutTest, NestedGroupsUseTheirChildrensSizes) {
    RectTransform* column = RectTransform::Create("Column", m_root);
    column->SetSizeDelta({300, 300});
    auto* outer = column->gameObject()->AddComponent<VerticalLayoutGroup>();
    outer->SetChildForceExpandHeight(false);
    RectTransform* row = RectTransform::Create("Row", column);
    auto* inner = row->gameObject()->AddComponent<HorizontalLayoutGroup>();
    inner->SetChildForceExpandWidth(false);
    inner->SetChildForceExpandHeight(false);  // else the row itself would be flexible
    Child(row, "Tall", 50, 70);
    RectTransform* wide = Child(row, "Wide", 80, 20);
    RectTransform* below = Child(column, "Below", 10, 10);
    Frames(1);
    // The row is as high as its tallest child, 70, and the column stretches it to its full width
    // of 300. The column therefore needs the row's size before it can place "Below" at 70.
    ExpectBox(row, {0, 0, 300, 70});
    ExpectBox(wide, {50, 0, 80, 20});
    ExpectBox(below, {0, 70, 300, 10});
}

TEST_F(UiLayoutTest, GridFillsCellsByItsConstraint) {
    struct Case {
        const char* name;
        GridLayoutGroup::Constraint constraint;
        GridLayoutGroup::Axis startAxis;
        GridLayoutGroup::Corner corner;
        std::vector<glm::vec2> topLefts;
    };
    // Cells of 50 with spacing 10 repeat every 60. Three columns need 170 of the 200 and a fourth
    // would need 230, so the flexible grid has three. Starting from the upper right mirrors the
    // order inside the block of two columns: the first cell is at 60, not at the right edge of the
    // 200 wide grid.
    const Case cases[] = {
        {"two columns",
         GridLayoutGroup::Constraint::FixedColumnCount,
         GridLayoutGroup::Axis::Horizontal,
         GridLayoutGroup::Corner::UpperLeft,
         {{0, 0}, {60, 0}, {0, 60}, {60, 60}, {0, 120}}},
        {"as many as fit in 200",
         GridLayoutGroup::Constraint::Flexible,
         GridLayoutGroup::Axis::Horizontal,
         GridLayoutGroup::Corner::UpperLeft,
         {{0, 0}, {60, 0}, {120, 0}, {0, 60}, {60, 60}}},
        {"two rows, down first",
         GridLayoutGroup::Constraint::FixedRowCount,
         GridLayoutGroup::Axis::Vertical,
         GridLayoutGroup::Corner::UpperLeft,
         {{0, 0}, {0, 60}, {60, 0}, {60, 60}, {120, 0}}},
        {"two columns from the upper right",
         GridLayoutGroup::Constraint::FixedColumnCount,
         GridLayoutGroup::Axis::Horizontal,
         GridLayoutGroup::Corner::UpperRight,
         {{60, 0}, {0, 0}, {60, 60}, {0, 60}, {60, 120}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* gridRect = RectTransform::Create("Grid", m_root);
        gridRect->SetSizeDelta({200, 400});
        auto* grid = gridRect->gameObject()->AddComponent<GridLayoutGroup>();
        grid->SetCellSize({50, 50});
        grid->SetSpacing({10, 10});
        grid->SetConstraint(c.constraint);
        // The count is set in each case, but the flexible grid pays no attention to it: it has
        // three columns, not two.
        grid->SetConstraintCount(2);
        grid->SetStartAxis(c.startAxis);
        grid->SetStartCorner(c.corner);
        std::vector<RectTransform*> cells;
        for (int i = 0; i < 5; ++i) {
            cells.push_back(RectTransform::Create(fmt::format("Cell{}", i), gridRect));
        }
        // Earlier grids remain under the same root. They do not disturb the numbers, because boxes
        // are measured from each cell's own grid.
        LayoutRebuilder::ForceRebuildLayoutImmediate(gridRect);
        for (size_t i = 0; i < cells.size(); ++i) {
            ExpectBox(cells[i], {c.topLefts[i].x, c.topLefts[i].y, 50, 50});
        }
    }
}

TEST_F(UiLayoutTest, GroupFieldsRoundTrip) {
    RectTransform* rt = RectTransform::Create("Column", m_root);
    auto* group = rt->gameObject()->AddComponent<VerticalLayoutGroup>();
    // Four different values, so that a mix-up of sides in the copy would show.
    group->SetPadding({1, 2, 3, 4});
    group->SetSpacing(7);
    group->SetChildAlignment(TextAnchor::MiddleRight);
    group->SetChildControlWidth(false);
    auto* copy = Instantiate(*rt->gameObject())->GetComponent<VerticalLayoutGroup>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->padding(), (RectOffset{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(copy->spacing(), 7);
    EXPECT_EQ(copy->childAlignment(), TextAnchor::MiddleRight);
    EXPECT_FALSE(copy->childControlWidth());
    EXPECT_TRUE(copy->childControlHeight());
}

}  // namespace
