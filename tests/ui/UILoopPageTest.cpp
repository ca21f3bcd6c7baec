/*
 * Checks a paged, recycling list by its layout arithmetic, by the order in which it fills its
 * items, and by where its content rests after jumps, drags and glides. MakePages puts the list on
 * the content object of a scroll view and records each filled index in m_updates. The tests then
 * move the content through the list's own calls, through simulated touches or directly, and Shown
 * and Along read back the result. Setting the page count fills items at once, while a jump to a
 * page only moves the content and leaves the refill to a following frame, so Frames must run
 * before items are examined.
 */
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "tests/ui/CanvasFixture.h"
#include "ui/UILoopPage.h"

namespace {

using ::testing::ElementsAre;

/// Pages of 2 rows × 3 columns of 100 × 100 cells with a gap of (10, 10): a page is 320 × 210.
class UILoopPageTest : public canvastest::CanvasTest {
protected:
    // The fields and onUpdate are set before SetPageCount because that call lays the list out
    // immediately: m_updates already holds the first fill when this returns, without a frame
    // having run. A page has 2 × 3 = 6 items, so three pages hold the indices 0 to 17.
    UILoopPage* MakePages(UILoopPage::Direction direction, int pages) {
        m_scroll = MakeScrollView({500, 500}, {100, 100});
        auto* list = m_scroll->content()->gameObject()->AddComponent<UILoopPage>();
        list->m_cell = m_cell;
        list->m_cellGap = {10, 10};
        list->m_row = 2;
        list->m_column = 3;
        list->m_direction = direction;
        list->onUpdate = [this](int index, engine::GameObject*) { m_updates.push_back(index); };
        m_content = m_scroll->content();
        list->SetPageCount(pages);
        return list;
    }
    // Probes 0 to 99, well past the 18 items of a three-page list, and keeps the indices that have
    // an item. The result ascends whatever the fill order was; m_updates is what shows that order.
    std::vector<int> Shown(const UILoopPage& list) const {
        std::vector<int> out;
        for (int g = 0; g < 100; ++g) {
            if (list.GetItemByGlobalIndex(g) != nullptr) {
                out.push_back(g);
            }
        }
        return out;
    }
    /// A finger from the screen centre by that many pixels (after the drag threshold), then
    /// lifted; then a second for the glide.
    void Swipe(glm::vec2 by) {
        const glm::vec2 centre{640, 360};
        // The offset must not be zero, because normalize divides by its length. The first move of
        // 20 pixels gets the drag going and the second adds the whole offset to it: for (-82.5, 0)
        // the finger ends at x = 640 - 20 - 82.5 = 537.5.
        const glm::vec2 dir = glm::normalize(by);
        engine::Input::TouchBegin(0, centre);
        Frames(1);
        engine::Input::TouchMove(0, centre + dir * 20.0f);
        Frames(1);
        engine::Input::TouchMove(0, centre + dir * 20.0f + by);
        Frames(1);
        engine::Input::TouchEnd(0);
        Frames(30);
    }
    // Reads the cached m_content rather than m_scroll->content(), so it still works once a test
    // has destroyed the ScrollRect.
    float Along(const UILoopPage& list) const {
        const glm::vec2 p = m_content->anchoredPosition();
        return list.m_direction == UILoopPage::Direction::Horizontal ? p.x : p.y;
    }

    engine::ScrollRect* m_scroll = nullptr;
    engine::RectTransform* m_content = nullptr;
    std::vector<int> m_updates;
};

TEST_F(UILoopPageTest, PagesLieSideBySideAlongTheScrollAxis) {
    struct Case {
        UILoopPage::Direction direction;
        glm::vec2 content;
        glm::vec2 position7;
    };
    // Three pages and two gaps give 3 × 320 + 2 × 10 = 980 across, or 3 × 210 + 2 × 10 = 650 down.
    // Item 7 is the second cell in the top row of page 1: sideways its centre is at x = 330 + 110
    // + 50 = 490, and downwards at y = -(220 + 50) = -270.
    const Case cases[] = {
        {UILoopPage::Direction::Horizontal, {980, 210}, {490, -50}},
        {UILoopPage::Direction::Vertical, {320, 650}, {160, -270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        UILoopPage* list = MakePages(c.direction, 3);
        EXPECT_EQ(list->pageSize(), glm::vec2(320, 210));
        EXPECT_EQ(m_scroll->content()->size(), c.content);
        EXPECT_EQ(engine::RectTransform::Of(m_scroll->gameObject())->size(), glm::vec2(320, 210))
            << "the view is one page";
        EXPECT_EQ(list->GetPosByGlobalIndex(7), c.position7);
        EXPECT_EQ(m_scroll->horizontal(), c.direction == UILoopPage::Direction::Horizontal);
        EXPECT_EQ(m_scroll->movementType(), engine::ScrollRect::MovementType::Unrestricted);
        engine::DestroyImmediate(m_scroll->gameObject());
    }
}

TEST_F(UILoopPageTest, OnlyTheVisibleLinesPlusOneAreShownAndRecycled) {
    UILoopPage* list = MakePages(UILoopPage::Direction::Horizontal, 3);
    // Columns 0 to 3: page 0 whole and the first column of page 1 (6 and 9).
    EXPECT_THAT(m_updates, ElementsAre(0, 1, 2, 6, 3, 4, 5, 9));
    // Four columns of two rows need 8 objects, and the fill runs along the upper row before the
    // lower one.
    EXPECT_EQ(list->createdCount(), 8);
    m_updates.clear();
    list->ScrollToPage(1);
    Frames(1);
    EXPECT_THAT(Shown(*list), ElementsAre(6, 7, 8, 9, 10, 11, 12, 15));
    // The window is now columns 3 to 6. Column 3, items 6 and 9, was already shown and is not
    // filled again, so only the other six indices are reported.
    EXPECT_THAT(m_updates, ElementsAre(7, 8, 12, 10, 11, 15));
    EXPECT_EQ(list->createdCount(), 8) << "the first page's items were reused";
    EXPECT_EQ(list->GetItemByGlobalIndex(0), nullptr);
    EXPECT_EQ(list->GetItemGlobalIndex(list->GetItemByGlobalIndex(10)), 10);
    EXPECT_EQ(list->currentPageIndex(), 1);
}

TEST_F(UILoopPageTest, ScrollingToPagesClampsAndRestsJustOffZero) {
    UILoopPage* list = MakePages(UILoopPage::Direction::Horizontal, 3);
    // Page 5 is clamped to the last page, 2, which rests at -2 × 330 = -660. Index 7 lies on page
    // 1, so going to it lands on the page start at -330, not on the column of the item.
    list->ScrollToPage(5);
    EXPECT_FLOAT_EQ(Along(*list), -660);
    EXPECT_EQ(list->currentPageIndex(), 2);
    list->ScrollToGlobalIndex(7);
    EXPECT_FLOAT_EQ(Along(*list), -330);
    list->ScrollToPage(0);
    EXPECT_NEAR(Along(*list), 0.01f, 1e-4f);
    Frames(5);
    EXPECT_NEAR(Along(*list), 0.01f, 1e-4f) << "0.01 counts as resting on page 0";
    EXPECT_EQ(list->currentPageIndex(), 0);

    // A page count of zero is raised to one, so the content keeps the size of a single page.
    list->SetPageCount(0);
    EXPECT_EQ(list->pageCount(), 1);
    EXPECT_EQ(m_scroll->content()->size(), glm::vec2(320, 210));
}

// A swipe beyond the threshold turns the page in its direction even when the nearest page is
// still the one it started on; a shorter one glides back.
TEST_F(UILoopPageTest, ASwipeGlidesToAWholePage) {
    struct Case {
        const char* name;
        UILoopPage::Direction direction;
        int startPage;
        glm::vec2 swipe;
        int page;
    };
    // Offsets are fractions of the page step, 330 across and 220 down: 82.5 and 55 are a quarter,
    // 49.5 and 33 are 15 percent. The turning threshold therefore lies between those two
    // fractions. At the last page there is nothing to turn to, so even 120 pixels glide back.
    const Case cases[] = {
        {"a quarter towards the next", UILoopPage::Direction::Horizontal, 0, {-82.5f, 0}, 1},
        {"15 percent towards the next", UILoopPage::Direction::Horizontal, 0, {-49.5f, 0}, 0},
        {"60 percent towards the next", UILoopPage::Direction::Horizontal, 0, {-198, 0}, 1},
        {"a quarter back", UILoopPage::Direction::Horizontal, 1, {82.5f, 0}, 0},
        {"at the last page", UILoopPage::Direction::Horizontal, 2, {-120, 0}, 2},
        {"a quarter down", UILoopPage::Direction::Vertical, 0, {0, 55}, 1},
        {"15 percent down", UILoopPage::Direction::Vertical, 0, {0, 33}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UILoopPage* list = MakePages(c.direction, 3);
        list->ScrollToPage(c.startPage);
        Frames(1);
        Swipe(c.swipe);
        EXPECT_EQ(list->currentPageIndex(), c.page);
        // Later pages pull the content left, to negative x, or up, to positive y. The tolerance of
        // 0.011 admits the 0.01 offset at which page 0 rests.
        const float gap = c.direction == UILoopPage::Direction::Horizontal ? -330.0f : 220.0f;
        EXPECT_NEAR(Along(*list), gap * static_cast<float>(c.page), 0.011f);
        engine::DestroyImmediate(m_scroll->gameObject());
        Frames(1);
    }
}

TEST_F(UILoopPageTest, WithoutADragTheContentGlidesToTheNearestPage) {
    UILoopPage* list = MakePages(UILoopPage::Direction::Horizontal, 3);
    // At 0.3 of a step, x = -99, page 0 is nearest; at 0.7, x = -231, page 1 is nearer and the
    // content goes on to -330.
    m_scroll->content()->SetAnchoredPosition({-0.3f * 330, 0});
    Frames(1);
    const float first = Along(*list);
    EXPECT_GT(first, -0.3f * 330) << "it moves back at once";
    Frames(30);
    EXPECT_NEAR(Along(*list), 0, 0.011f);
    m_scroll->content()->SetAnchoredPosition({-0.7f * 330, 0});
    Frames(30);
    EXPECT_NEAR(Along(*list), -330, 0.011f);
}

TEST_F(UILoopPageTest, DragsGoOnWhenTheScrollViewIsGone) {
    UILoopPage* list = MakePages(UILoopPage::Direction::Horizontal, 3);
    // Destroys the ScrollRect component alone, so the list and its content object live on. The
    // pointer is cleared because it would dangle. The swipe of 120 is more than a third of a page,
    // yet the list stays on page 0; ScrollToPage still works.
    engine::DestroyImmediate(m_scroll);
    m_scroll = nullptr;
    Frames(1);
    Swipe({-120, 0});
    EXPECT_EQ(list->currentPageIndex(), 0);
    EXPECT_NEAR(Along(*list), 0.01f, 0.011f);
    list->ScrollToPage(2);
    Frames(1);
    EXPECT_EQ(list->currentPageIndex(), 2);
}

TEST_F(UILoopPageTest, CellsThatTakeNoRoomOrNoRowsDoNotDivideByZero) {
    UILoopPage* list = MakePages(UILoopPage::Direction::Vertical, 3);
    m_cell->SetSizeDelta({0, 0});
    list->m_cellGap = {0, 0};
    list->m_row = 0;
    list->UpdateAll();
    // With no cell size and no gap the page step is zero, so moving the content makes the list
    // derive a page from a position that has no step to divide by. Zero rows count as one, and
    // with the spare row two rows of three are shown.
    m_scroll->content()->SetAnchoredPosition({0, 400});
    Frames(3);
    EXPECT_EQ(list->currentPageIndex(), 0);
    EXPECT_THAT(Shown(*list), ElementsAre(0, 1, 2, 3, 4, 5)) << "one row of three cells a page";
}

TEST_F(UILoopPageTest, ScriptsPageAndFillTheList) {
    UILoopPage* list = MakePages(UILoopPage::Direction::Horizontal, 1);
    Expose("pages", list);
    ASSERT_TRUE(Run(R"(
        objects.pages.onUpdate = function(index, go) calls[#calls + 1] = index end
        objects.pages.pageCount = 3
        objects.pages:ScrollToPage(2)
    )"));
    // The script's handler replaces the recording one from MakePages. These eight calls come from
    // setting pageCount; ScrollToPage(2) has added none yet, and index 17, the last of 18, gets
    // its item only in the next frame.
    EXPECT_EQ(Calls(), "0,1,2,6,3,4,5,9");
    Frames(1);
    auto values =
        m_lua->DoString("return objects.pages.currentPageIndex, objects.pages.pageCount", "result");
    ASSERT_TRUE(values && values->size() == 2);
    EXPECT_EQ((*values)[0].number, 2);
    EXPECT_EQ((*values)[1].number, 3);
    EXPECT_NE(list->GetItemByGlobalIndex(17), nullptr);
}

}  // namespace
