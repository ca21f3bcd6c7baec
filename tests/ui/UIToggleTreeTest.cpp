/*
 * Builds a two-level list of toggles, fills it, taps it and selects by index, then checks the
 * visible rows, the total height and the reported choices. MakeTree has to run before Fill, which
 * adds rows between BeginAdd and EndAdd. The tree reports through onChanged into m_changes as
 * category index, entry index and label. Filling already reports a choice, so tests interested in
 * later changes clear that list first.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "engine/input/Input.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

#include "tests/ui/CanvasFixture.h"
#include "ui/widgets/UIToggleTree.h"

namespace {

using ::testing::ElementsAre;

/// A tree hanging from the top of the screen: categories 200 × 60, entries 200 × 40, gap 4.
class UIToggleTreeTest : public canvastest::CanvasTest {
protected:
    UIToggleTree* MakeTree(bool arrows = true) {
        engine::RectTransform* node = engine::RectTransform::Create("Tree", m_root);
        // Anchor and pivot sit at the top centre, so the tree grows downwards and a row's offset
        // from the top is its negated y.
        node->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
        node->SetPivot({0.5f, 1.0f});
        engine::Toggle* first = MakeTemplate(node, "First", {200, 60}, arrows);
        engine::Toggle* second = MakeTemplate(node, "Second", {200, 40}, false);
        m_tree = node->gameObject()->AddComponent<UIToggleTree>();
        // The templates and the gap are set before the first BeginAdd, since rows are copied from
        // these two toggles.
        m_tree->m_CellFirst = first;
        m_tree->m_CellSecond = second;
        m_tree->m_CellGap = 4;
        // An entry index of -1 stands for a category chosen without an entry.
        m_tree->onChanged = [this](int f, int s, engine::Toggle* t) {
            m_changes.push_back(fmt::format("{} {} {}", f, s, Name(t)));
        };
        return m_tree;
    }
    static engine::Toggle* MakeTemplate(engine::RectTransform* parent, const std::string& name,
                                        glm::vec2 size, bool arrow) {
        engine::RectTransform* rt = engine::RectTransform::Create(name, parent);
        rt->SetSizeDelta(size);
        rt->gameObject()->AddComponent<engine::Image>();
        auto* toggle = rt->gameObject()->AddComponent<engine::Toggle>();
        // The label is created before the arrow, which leaves the arrow as the last child. The
        // first test finds it through children().back(), so this order matters.
        engine::RectTransform::Create("Label", rt)->gameObject()->AddComponent<engine::Text>();
        if (arrow) {
            engine::RectTransform::Create("Arrow", rt);
        }
        return toggle;
    }
    /// Categories A (a1, a2), B (none), C (c1, c2, c3).
    void Fill() {
        // An entry belongs to the category added last before it, so the order of the calls alone
        // builds the structure.
        m_tree->BeginAdd();
        for (const auto& [category, entries] :
             std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"A", {"a1", "a2"}}, {"B", {}}, {"C", {"c1", "c2", "c3"}}}) {
            m_tree->AddFirst(category);
            for (const std::string& entry : entries) {
                m_tree->AddSecond(entry);
            }
        }
        m_tree->EndAdd();
    }
    static std::string Name(const engine::Toggle* t) {
        if (t == nullptr) {
            return "none";
        }
        // A toggle that is not null must have a Text below it, because the result is used without
        // a check.
        return t->gameObject()->GetComponentInChildren<engine::Text>(true)->text();
    }
    /// The names of the shown rows, top to bottom, with their offsets from the top.
    std::vector<std::string> Rows() const {
        std::vector<std::pair<float, std::string>> rows;
        for (engine::Transform* child : m_tree->transform()->children()) {
            auto* toggle = child->gameObject()->GetComponent<engine::Toggle>();
            // The templates are children of the tree with toggles of their own, so the active
            // check is what keeps them, and hidden rows, out of the list.
            if (toggle != nullptr && child->gameObject()->activeSelf()) {
                rows.push_back(
                    {-engine::RectTransform::Of(child)->anchoredPosition().y, Name(toggle)});
            }
        }
        // Sorts by offset and then by name, so the result does not depend on the order of the
        // children.
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (const auto& [y, name] : rows) {
            out.push_back(fmt::format("{}@{:.0f}", name, y + 0.0f));  // no "-0"
        }
        return out;
    }
    float Height() const { return engine::RectTransform::Of(m_tree->gameObject())->size().y; }
    // Corners 0 and 2 lie diagonally opposite, so their midpoint is the centre. A frame runs after
    // the press and another after the release, so the two are handled as separate steps.
    void Tap(const engine::Toggle* toggle) {
        glm::vec3 corners[4];
        engine::RectTransform::Of(toggle->gameObject())->GetWorldCorners(corners);
        const glm::vec2 centre = (glm::vec2(corners[0]) + glm::vec2(corners[2])) * 0.5f;
        engine::Input::TouchBegin(0, centre);
        Frames(1);
        engine::Input::TouchEnd(0);
        Frames(1);
    }

    // Null until MakeTree has run; Fill, Rows and Height use it unchecked.
    UIToggleTree* m_tree = nullptr;
    std::vector<std::string> m_changes;
};

TEST_F(UIToggleTreeTest, FillingOpensTheFirstCategoryAndChoosesItsFirstEntry) {
    MakeTree();
    Fill();
    EXPECT_THAT(m_changes, ElementsAre("0 0 a1"));
    // An offset is the sum of the rows above with their gaps: a1 at 60 + 4 = 64, a2 at 64 + 44 =
    // 108, B at 152, C at 152 + 64 = 216. The height is 216 + 60 = 276, with no gap after the last
    // row.
    EXPECT_THAT(Rows(), ElementsAre("A@0", "a1@64", "a2@108", "B@152", "C@216"));
    EXPECT_FLOAT_EQ(Height(), 276);
    EXPECT_TRUE(m_tree->firstToggle(0)->transform()->children().back()->gameObject()->activeSelf())
        << "A has entries: its arrow shows";
    EXPECT_FALSE(
        m_tree->firstToggle(1)->transform()->children().back()->gameObject()->activeSelf());
    EXPECT_FALSE(m_tree->m_CellFirst->gameObject()->activeSelf()) << "templates stay hidden";
}

TEST_F(UIToggleTreeTest, ChoosingRowsFollowsTheSelectionRules) {
    MakeTree();
    Fill();
    m_changes.clear();
    Tap(m_tree->secondToggle(1));
    EXPECT_THAT(m_changes, ElementsAre("0 1 a2"));

    m_changes.clear();
    Tap(m_tree->firstToggle(1));  // B has no entries
    EXPECT_THAT(m_changes, ElementsAre("1 -1 B"));
    // Choosing B closes A, so just the categories remain: 3 × 60 + 2 × 4 = 188.
    EXPECT_THAT(Rows(), ElementsAre("A@0", "B@64", "C@128"));
    EXPECT_FLOAT_EQ(Height(), 188);
    Tap(m_tree->firstToggle(1));
    EXPECT_EQ(m_tree->selectedFirst(), 1) << "a category without entries stays chosen";

    m_changes.clear();
    Tap(m_tree->firstToggle(2));  // C opens with its first entry chosen
    EXPECT_THAT(m_changes, ElementsAre("2 0 c1"));
    // C's entries start one category step below it, at 128 + 64 = 192, and follow in steps of 44.
    EXPECT_THAT(Rows(), ElementsAre("A@0", "B@64", "C@128", "c1@192", "c2@236", "c3@280"));

    m_changes.clear();
    Tap(m_tree->firstToggle(2));  // an open category with entries closes again
    // Closing a category reports nothing, although the selected category becomes -1.
    EXPECT_TRUE(m_changes.empty());
    EXPECT_THAT(Rows(), ElementsAre("A@0", "B@64", "C@128"));
    EXPECT_EQ(m_tree->selectedFirst(), -1);
}

TEST_F(UIToggleTreeTest, WithoutSwitchingOffAnOpenCategoryStaysOpen) {
    // The flag is set before filling. Tapping the open category A would otherwise close it; here
    // it keeps both the category and its chosen entry.
    MakeTree()->allowFirstSwitchOff = false;
    Fill();
    Tap(m_tree->firstToggle(0));
    EXPECT_EQ(m_tree->selectedFirst(), 0);
    EXPECT_EQ(m_tree->selectedSecond(), 0);
    EXPECT_THAT(Rows(), ElementsAre("A@0", "a1@64", "a2@108", "B@152", "C@216"));
}

TEST_F(UIToggleTreeTest, SelectIndexChoosesAndScrollsTheRowToTheTop) {
    MakeTree(false);  // categories without an arrow lay out all the same
    Fill();
    m_changes.clear();
    m_tree->SelectIndex(2, 1);
    // Two category steps of 60 + 4 and one entry step of 40 + 4 give 128 + 44 = 172.
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(m_tree->gameObject())->anchoredPosition().y, 172);
    // Looks at the last report alone, so the test does not fix whether C's first entry is reported
    // on the way to c2.
    EXPECT_EQ(m_changes.back(), "2 1 c2");
    EXPECT_EQ(m_tree->selectedSecond(), 1);

    m_changes.clear();
    // Category indices past either end change nothing: no report, no scrolling, and C stays
    // selected.
    m_tree->SelectIndex(5, 0);
    m_tree->SelectIndex(-1, 0);
    EXPECT_TRUE(m_changes.empty());
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(m_tree->gameObject())->anchoredPosition().y, 172);
    EXPECT_EQ(m_tree->selectedFirst(), 2);

    m_tree->SelectIndex(1, 7);  // no such entry: the category alone
    // One category step of 60 + 4 leads to B, and the invalid entry adds nothing.
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(m_tree->gameObject())->anchoredPosition().y, 64);
    EXPECT_EQ(m_changes.back(), "1 -1 B");
}

TEST_F(UIToggleTreeTest, RefillingReusesTheCopies) {
    MakeTree();
    Fill();
    // Kept to compare addresses after the refill: the same pointer shows that the row was reused
    // and not created anew.
    const engine::Toggle* firstCopy = m_tree->firstToggle(0);
    m_tree->BeginAdd();
    m_tree->AddSecond("orphan");  // before any category: ignored
    m_tree->AddFirst("Only");
    m_tree->AddSecond("o1");
    std::vector<std::string> updates;
    // Installed after the rows are added but before EndAdd, so it records the updates from EndAdd
    // onwards. An entry index of -1 marks the category row itself.
    m_tree->onUpdate = [&](int f, int s, engine::Toggle*) {
        updates.push_back(fmt::format("{},{}", f, s));
    };
    m_tree->EndAdd();
    EXPECT_EQ(m_tree->firstToggle(0), firstCopy);
    // The categories may still be switched off, as they could when A was open: none is chosen.
    EXPECT_THAT(Rows(), ElementsAre("Only@0"));
    EXPECT_THAT(updates, ElementsAre("0,-1"));
    m_tree->SelectIndex(0, 0);
    EXPECT_THAT(Rows(), ElementsAre("Only@0", "o1@64"));
    // The entry row gets its update once its category opens, which is why 0,0 was absent from the
    // list after EndAdd.
    EXPECT_THAT(updates, ::testing::Contains("0,0"));
}

TEST_F(UIToggleTreeTest, ScriptsFillTheTreeAndHearTheChoice) {
    MakeTree();
    Expose("tree", m_tree);
    ASSERT_TRUE(Run(R"(
        local tree = objects.tree
        tree.onChanged = function(f, s, toggle)
            calls[#calls + 1] = f .. ' ' .. s .. ' ' .. tostring(toggle.isOn)
        end
        tree:BeginAdd()
        tree:AddFirst('Sound'); tree:AddSecond('Music'); tree:AddSecond('Effects')
        tree:AddFirst('Screen')
        tree:EndAdd()
        tree:SelectIndex(0, 1)
    )"));
    // The first report comes from EndAdd, which opens Sound and chooses Music; the second comes
    // from SelectIndex choosing Effects. Indices start at 0 in Lua too.
    EXPECT_EQ(Calls(), "0 0 true,0 1 true");
}

}  // namespace
