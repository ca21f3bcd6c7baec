/*
 * Checks a recycling list that keeps just enough items for the visible lines plus one spare and
 * moves them to new indices as the content scrolls. MakeList builds the scroll view and the list,
 * and logs creations and fills with their objects, so that tests can tell a reused object from a
 * new one. SetItemsCount lays out at once, whereas a moved content position takes effect in the
 * next frame, which is why ScrollTo is followed by Frames wherever new items are expected. The
 * remaining tests cover clamping, lookups, degenerate sizes, touch dragging and use from scripts.
 */
#include <numeric>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "tests/ui/CanvasFixture.h"
#include "ui/UILoop.h"

namespace {

using ::testing::ElementsAreArray;

// Both ends are included, so Range(0, 29) has 30 values. last must not be below first - 1, or the
// size would wrap to a huge number; an empty expectation is written as {} instead.
std::vector<int> Range(int first, int last) {
    std::vector<int> out(static_cast<size_t>(last - first + 1));
    std::iota(out.begin(), out.end(), first);
    return out;
}

/// Cells of 100 × 50 with a gap of (10, 10), so a row is 60 high and a column 110 wide.
class UILoopTest : public canvastest::CanvasTest {
protected:
    // The callbacks and settings go in before SetItemsCount, which creates and fills the first
    // items immediately. Tests that must change a setting before any item exists pass a count of 0
    // and call SetItemsCount again later. In a vertical list columns is the length of a line and
    // rows the number of visible lines; in a horizontal list the two swap roles.
    UILoop* MakeList(UILoop::Direction direction, glm::vec2 viewSize, int count, int rows = 5,
                     int columns = 5) {
        m_scroll = MakeScrollView(viewSize, {100, 50});
        m_scroll->SetHorizontal(direction == UILoop::Direction::Horizontal);
        m_scroll->SetVertical(direction != UILoop::Direction::Horizontal);
        auto* loop = m_scroll->content()->gameObject()->AddComponent<UILoop>();
        loop->m_Cell = m_cell;
        loop->m_CellGap = {10, 10};
        loop->m_row = rows;
        loop->m_column = columns;
        loop->direction = direction;
        loop->onCreate = [this](int index, engine::GameObject* go) {
            m_created.push_back({index, go});
        };
        loop->onUpdate = [this](int index, engine::GameObject* go) {
            m_updates.push_back({index, go});
        };
        loop->SetItemsCount(count);
        return loop;
    }
    // Goes through local indices, so the result is in the list's own order and not sorted;
    // comparing it with a Range checks the order as well.
    static std::vector<int> Shown(const UILoop& loop) {
        std::vector<int> out;
        for (int i = 0; i < loop.shownCount(); ++i) {
            out.push_back(loop.GetItemGlobalIndex(loop.GetItemByLocalIndex(i)));
        }
        return out;
    }
    std::vector<int> UpdatedIndices() const {
        std::vector<int> out;
        for (const auto& [index, go] : m_updates) {
            out.push_back(index);
        }
        return out;
    }
    void ScrollTo(glm::vec2 position) { m_scroll->content()->SetAnchoredPosition(position); }

    engine::ScrollRect* m_scroll = nullptr;
    // Keeps the object beside the index, which lets tests check which object was given to an
    // index, not just that the index was filled.
    std::vector<std::pair<int, engine::GameObject*>> m_created;
    std::vector<std::pair<int, engine::GameObject*>> m_updates;
};

TEST_F(UILoopTest, AVerticalListShowsTheVisibleRowsPlusOneAndRecyclesARowScrolledOut) {
    UILoop* loop = MakeList(UILoop::Direction::Vertical, {540, 290}, 100);
    // 100 items in rows of 5 make 20 rows: 20 × 60 - 10 = 1190 high, and 5 × 110 - 10 = 540 wide.
    // Five visible rows plus one spare give 6 × 5 = 30 items.
    EXPECT_EQ(m_scroll->content()->size(), glm::vec2(540, 1190));
    EXPECT_NEAR(m_scroll->content()->anchoredPosition().x, 0.01f, 1e-4f);
    EXPECT_NEAR(m_scroll->content()->anchoredPosition().y, -0.01f, 1e-4f);
    EXPECT_THAT(Shown(*loop), ElementsAreArray(Range(0, 29)));
    EXPECT_THAT(UpdatedIndices(), ElementsAreArray(Range(0, 29)));
    ASSERT_EQ(m_created.size(), 30u);
    for (size_t i = 0; i < m_created.size(); ++i) {
        EXPECT_EQ(m_created[i].first, static_cast<int>(i)) << "onCreate counts creations";
    }
    // Item 7 is in row 1, column 2, so its centre is two column steps from the first centre at 50,
    // at x = 270.
    EXPECT_EQ(loop->GetItemByGlobalIndex(7)->transform()->localPosition().x, 50 + 110 * 2);

    // One row down: the items of 0 to 4 come back, in that order, for 30 to 34.
    std::vector<engine::GameObject*> firstRow;
    // The objects are noted before the scroll, because index 0 has no item afterwards.
    for (int g = 0; g < 5; ++g) {
        firstRow.push_back(loop->GetItemByGlobalIndex(g));
    }
    m_updates.clear();
    ScrollTo({0, 60});
    Frames(1);
    EXPECT_THAT(Shown(*loop), ElementsAreArray(Range(5, 34)));
    ASSERT_THAT(UpdatedIndices(), ElementsAreArray(Range(30, 34)));
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(m_updates[static_cast<size_t>(k)].second, firstRow[static_cast<size_t>(k)]);
    }
    EXPECT_EQ(loop->createdCount(), 30);
    EXPECT_EQ(loop->GetItemByGlobalIndex(0), nullptr);

    // Scrolling within the same first row lays nothing out.
    m_updates.clear();
    // 90 / 60 = 1.5, so the first row is still row 1 and the shown range does not change.
    ScrollTo({0, 90});
    Frames(1);
    EXPECT_TRUE(m_updates.empty());
}

TEST_F(UILoopTest, NewItemsBecomeActiveOnePerFrameInCreationOrder) {
    UILoop* loop = MakeList(UILoop::Direction::Vertical, {540, 290}, 100);
    Frames(1);  // first layout: 30 items made, all waiting
    // Counts items whose own active flag is set. Waiting items already belong to the shown range
    // and have been filled, so shownCount is 30 while just one is active.
    auto activeCount = [&] {
        int active = 0;
        for (int i = 0; i < loop->shownCount(); ++i) {
            active += loop->GetItemByLocalIndex(i)->activeSelf() ? 1 : 0;
        }
        return active;
    };
    EXPECT_EQ(activeCount(), 1);
    Frames(9);
    EXPECT_EQ(activeCount(), 10);
    EXPECT_TRUE(loop->GetItemByGlobalIndex(9)->activeSelf());
    EXPECT_FALSE(loop->GetItemByGlobalIndex(10)->activeSelf());
    Frames(30);
    EXPECT_EQ(activeCount(), 30);
    EXPECT_FALSE(m_cell->gameObject()->activeSelf()) << "the template stays hidden";
}

TEST_F(UILoopTest, ShortAndEmptyListsKeepTheContentOneLineShortOfTheView) {
    struct Case {
        int count;
        std::vector<int> shown;
        glm::vec2 contentSize;
    };
    // The least content height is the view less one row: 290 - 60 = 230. Seven items need two
    // rows, 110, and are raised to 230; 22 items need five rows, 5 × 60 - 10 = 290, which is above
    // the minimum. None of these counts fills the 30 places, so one object is made for each item.
    const Case cases[] = {
        {0, {}, {540, 230}},
        {7, Range(0, 6), {540, 230}},
        {22, Range(0, 21), {540, 290}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        m_created.clear();
        UILoop* loop = MakeList(UILoop::Direction::Vertical, {540, 290}, c.count);
        EXPECT_THAT(Shown(*loop), ElementsAreArray(c.shown));
        EXPECT_EQ(m_scroll->content()->size(), c.contentSize);
        EXPECT_EQ(loop->createdCount(), c.count);
        engine::DestroyImmediate(m_scroll->gameObject());
    }
}

TEST_F(UILoopTest, AHorizontalListFillsColumnsTopToBottom) {
    // With 2 items in a column, 20 items make 10 columns: 10 × 110 - 10 = 1090 wide. Three visible
    // columns plus one spare show 8 items.
    UILoop* loop = MakeList(UILoop::Direction::Horizontal, {320, 110}, 20, 2, 3);
    EXPECT_EQ(m_scroll->content()->size(), glm::vec2(1090, 110));
    EXPECT_THAT(Shown(*loop), ElementsAreArray(Range(0, 7)));
    // Index 3 is the second item of column 1, because numbering runs down a column before it goes
    // on to the next.
    EXPECT_EQ(loop->GetPosByGlobalIndex(3), glm::vec2(50 + 110, -(25 + 60)));
    // Content moves left to reveal later columns, so one column is -110 and the range starts at
    // index 2.
    ScrollTo({-110, 0});
    Frames(1);
    EXPECT_THAT(Shown(*loop), ElementsAreArray(Range(2, 9)));

    loop->ScrollToGlobalIndex(19);  // the last column cannot come first: the view stays full
    EXPECT_FLOAT_EQ(m_scroll->content()->anchoredPosition().x, -(1090 - 320));
}

TEST_F(UILoopTest, ScrollToGlobalIndexPutsTheLineFirstAsFarAsTheContentAllows) {
    UILoop* loop = MakeList(UILoop::Direction::Vertical, {540, 290}, 100);
    struct Case {
        int index;
        float y;
        std::vector<int> shown;
    };
    // Index 12 is in row 2, hence 2 × 60 = 120. Index 95 is in row 19, which would need 1140, but
    // the content can go no further than 1190 - 290 = 900; that makes row 15 the first, and the
    // range is cut off at item 99. A negative index is treated as 0.
    const Case cases[] = {
        {12, 120, Range(10, 39)},
        {95, 900, Range(75, 99)},  // the last rows fill the view, no further
        {0, -0.01f, Range(0, 29)},
        {-4, -0.01f, Range(0, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        loop->ScrollToGlobalIndex(c.index);
        EXPECT_NEAR(m_scroll->content()->anchoredPosition().y, c.y, 1e-4f);
        Frames(1);
        EXPECT_THAT(Shown(*loop), ElementsAreArray(c.shown));
    }
    EXPECT_EQ(loop->createdCount(), 30) << "scrolling far reuses the same items";
}

TEST_F(UILoopTest, UpdateAllRefillsEveryShownItemInTheSameOrder) {
    UILoop* loop = MakeList(UILoop::Direction::Vertical, {540, 290}, 100);
    const std::vector<std::pair<int, engine::GameObject*>> first = m_updates;
    m_updates.clear();
    loop->SetItemsCount(100);  // the same count still relays out
    // Compares objects as well as indices: a relayout in place gives each index the same object as
    // before.
    EXPECT_EQ(m_updates, first);

    m_updates.clear();
    loop->SetItemsCount(12);
    EXPECT_THAT(UpdatedIndices(), ElementsAreArray(Range(0, 11)));
    EXPECT_THAT(Shown(*loop), ElementsAreArray(Range(0, 11)));
    EXPECT_EQ(m_scroll->content()->size(), glm::vec2(540, 230));
    // Twelve items need fewer objects, but the surplus ones are kept for later use and not
    // destroyed, so the creation count stays at 30.
    EXPECT_EQ(loop->createdCount(), 30);
}

// Lookups answer for shown items only: not for pooled ones, and by the index they were laid out
// for even when the content has moved since.
TEST_F(UILoopTest, LookupsAnswerOnlyForShownItems) {
    UILoop* loop = MakeList(UILoop::Direction::Vertical, {540, 290}, 100);
    engine::GameObject* item0 = loop->GetItemByGlobalIndex(0);
    ScrollTo({0, 60});  // not laid out yet
    // Without a frame the layout still starts at index 0, although the content already stands one
    // row further.
    EXPECT_EQ(loop->GetItemGlobalIndex(item0), 0);
    EXPECT_EQ(loop->GetItemByGlobalIndex(0), item0);
    EXPECT_EQ(loop->GetItemByGlobalIndex(30), nullptr);

    loop->ScrollToGlobalIndex(95);
    Frames(1);
    // The content is still at 900, so the first visible row is row 15, while ten items fill just
    // rows 0 and 1. Nothing is in range until the content is scrolled back; the shorter count does
    // not move it by itself.
    loop->SetItemsCount(10);  // every item parked; the view is past the new end
    EXPECT_EQ(loop->shownCount(), 0);
    for (int g = 0; g < 100; ++g) {
        ASSERT_EQ(loop->GetItemByGlobalIndex(g), nullptr) << g;
    }
    EXPECT_EQ(loop->GetItemGlobalIndex(item0), -1);
    // Items that are not in use are recognisable by their position: they are moved to InvalidPos.
    EXPECT_EQ(item0->transform()->localPosition().x, UILoop::InvalidPos.x);
    EXPECT_EQ(loop->GetItemByLocalIndex(-1), nullptr);
    EXPECT_EQ(loop->GetItemGlobalIndex(nullptr), -1);

    loop->ScrollToGlobalIndex(0);
    Frames(1);
    EXPECT_THAT(Shown(*loop), ElementsAreArray(Range(0, 9)));
}

// A list without room per line or without a line length must not divide by zero.
TEST_F(UILoopTest, ZeroLineCapacityOrCellSizeShowsAtLeastOneColumn) {
    struct Case {
        const char* name;
        int rows;
        int columns;
        glm::vec2 cell;
        glm::vec2 gap;
        std::vector<int> shown;
    };
    // A zero counts as one. No columns gives 6 rows of 1 item, indices 0 to 5; no rows gives 1
    // visible row plus the spare, 2 × 5 = 10 items. The number of lines comes from the settings
    // and not from the view size, so cells without size still show 6 × 5 = 30.
    const Case cases[] = {
        {"no columns", 5, 0, {100, 50}, {10, 10}, Range(0, 5)},
        {"no rows", 0, 5, {100, 50}, {10, 10}, Range(0, 9)},
        {"empty cells", 5, 5, {0, 0}, {0, 0}, Range(0, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty so that the first items are made with the altered cell, gap and line
        // settings.
        UILoop* loop = MakeList(UILoop::Direction::Vertical, {540, 290}, 0);
        m_cell->SetSizeDelta(c.cell);
        loop->m_CellGap = c.gap;
        loop->m_row = c.rows;
        loop->m_column = c.columns;
        loop->SetItemsCount(40);
        // Moving away from the start makes the list turn a position into a line number, the step
        // in which a line length of zero would matter. The content is then moved back so that the
        // expected ranges can start at 0.
        ScrollTo({0, 500});
        Frames(1);
        loop->ScrollToGlobalIndex(0);
        Frames(1);
        EXPECT_THAT(Shown(*loop), ElementsAreArray(c.shown));
        const glm::vec2 size = m_scroll->content()->size();
        EXPECT_TRUE(std::isfinite(size.x) && std::isfinite(size.y) && size.x >= 0 && size.y >= 0);
        engine::DestroyImmediate(m_scroll->gameObject());
    }
}

TEST_F(UILoopTest, WithoutACellTemplateNothingIsShownAndTheLogSaysWhy) {
    UILoop* loop = MakeList(UILoop::Direction::Vertical, {540, 290}, 0);
    // The template is removed while the list is still empty; otherwise items made from it would
    // already exist.
    loop->m_Cell = nullptr;
    loop->SetItemsCount(50);
    Frames(2);
    EXPECT_EQ(loop->shownCount(), 0);
    EXPECT_TRUE(m_updates.empty());
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning,
                               "UILoop Content: no cell template to make items from"));
}

TEST_F(UILoopTest, ADragOnTheViewScrollsTheShownRange) {
    UILoop* loop = MakeList(UILoop::Direction::Vertical, {540, 290}, 1000);
    // Without inertia the content does not coast on, so the position read below belongs to the
    // finger's last position.
    m_scroll->SetInertia(false);
    Frames(1);
    engine::Input::TouchBegin(0, {640, 360});
    Frames(1);
    // Nine steps of 40 pixels, the last at y = 700. A rising y moves the content up and brings in
    // later rows.
    for (float y = 380; y <= 700; y += 40) {
        engine::Input::TouchMove(0, {640, y});
        Frames(1);
    }
    // Gives the list a frame to lay out for the last move before position and range are compared.
    Frames(1);
    const float scrolled = m_scroll->content()->anchoredPosition().y;
    ASSERT_GT(scrolled, 120) << "the drag moved the content up";
    // Part of the travel may go into starting the drag, so the first row is derived from the
    // measured position: 300, for example, would give row 5 and items 25 to 54.
    const int firstLine = static_cast<int>(scrolled / 60);
    const std::vector<int> shown = Shown(*loop);
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(shown.front(), firstLine * 5);
    EXPECT_THAT(shown, ElementsAreArray(Range(firstLine * 5, firstLine * 5 + 29)));
    engine::Input::TouchEnd(0);
    Frames(1);
}

TEST_F(UILoopTest, ScriptsFillItemsScrollAndHearTheRecyclingScrollView) {
    UILoop* loop = MakeList(UILoop::Direction::Vertical, {540, 290}, 0);
    Expose("list", loop);
    Expose("view", m_scroll->gameObject());
    Expose("cell", m_cell->gameObject());
    ASSERT_TRUE(Run(R"(
        objects.list.onUpdate = function(index, go) calls[#calls + 1] = index end
        objects.list.ItemsCount = 10000
        assert(objects.list.ItemsCount == 10000)
        objects.list:ScrollToGlobalIndex(5000)
        UguiLuaEvent.LoopScrollRectValueChange(objects.view, nil, function(go, pos)
            moved = go.name .. string.format(' %.3f', pos.y)
        end)
    )"));
    EXPECT_EQ(Calls().substr(0, 8), "0,1,2,3,");
    // The handler looks up the global calls each time it runs, so a new table is enough to
    // separate the next fill from the first one.
    ASSERT_TRUE(Run("calls = {}"));
    Frames(1);
    EXPECT_THAT(Calls(), ::testing::StartsWith("5000,5001"));
    // Index 5000 is in row 1000, at y = 60000. Half a row more keeps row 1000 first, so 5003 still
    // has its item, while the scroll view reports the movement to the listener.
    ScrollTo({0, 60030});
    Frames(1);
    ASSERT_TRUE(Run(R"(
        local go = objects.list:GetItemByGlobalIndex(5003)
        found = objects.list:GetItemGlobalIndex(go)
        missing = objects.list:GetItemByGlobalIndex(3) == nil
    )"));
    auto values = m_lua->DoString("return found, missing, moved", "result");
    ASSERT_TRUE(values && values->size() == 3);
    EXPECT_EQ((*values)[0].number, 5003);
    EXPECT_TRUE((*values)[1].boolean);
    EXPECT_THAT((*values)[2].text, ::testing::StartsWith("View "));

    // The cell object has no scroll view to listen to. The call must surface as a script error
    // that pcall can catch, and its text names the exception.
    ASSERT_TRUE(Run(R"(
        ok, err = pcall(UguiLuaEvent.LoopScrollRectValueChange, objects.cell, nil, function() end)
    )"));
    auto failed = m_lua->DoString("return ok, tostring(err)", "result");
    ASSERT_TRUE(failed && failed->size() == 2);
    EXPECT_FALSE((*failed)[0].boolean);
    EXPECT_THAT((*failed)[1].text, ::testing::HasSubstr("NullReferenceException"));
    EXPECT_EQ(loop->createdCount(), 30);
}

}  // namespace
