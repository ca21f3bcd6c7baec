/*
 * Injects touches, ticks frames and checks which slot callbacks fired and how many dragged copies
 * are left in the scene. The callbacks set by Slot append to m_calls, which Drops filters, while
 * Ghosts searches the scene itself and so also finds a copy that its source no longer counts.
 * DragTo leaves the finger down, so a test can look at or disturb the drag before Release ends it.
 * The last two tests set the drop callback from Lua, and the last one also moves the finger from
 * there.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/input/Input.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/Image.h"

#include "tests/ui/CanvasFixture.h"
#include "ui/widgets/UIDragDropObject.h"
#include "util/ScreenTool.h"

namespace {

using engine::Input;
using ::testing::ElementsAre;

/// Slots of 100 × 100 placed by their lower-left corner in screen pixels; every callback is
/// recorded as "<slot>.<callback>:<object>".
class UIDragDropObjectTest : public canvastest::CanvasTest {
protected:
    UIDragDropObject* Slot(const std::string& name, glm::vec2 corner) {
        auto* slot = MakeControl(name, corner)->AddComponent<UIDragDropObject>();
        // The name is captured by value because the callbacks outlive this call; what can stay a
        // pointer because string literals live as long as the program.
        auto record = [this, name](const char* what) {
            return [this, name, what](engine::GameObject* go) {
                m_calls.push_back(name + "." + what + ":" + (go != nullptr ? go->name() : "none"));
            };
        };
        slot->onBeginDragAction = record("begin");
        slot->onDropAction = record("drop");
        slot->onPointerEnterAction = record("enter");
        slot->onPointerExitAction = record("exit");
        return slot;
    }
    /// A finger pressed at from, past the drag threshold, then at to.
    void DragTo(int finger, glm::vec2 from, glm::vec2 to) {
        Input::TouchBegin(finger, from);
        Frames(1);
        // This step starts the drag whatever the final distance. The "onto itself" case ends only
        // 10 pixels from where it was pressed, yet has moved 20 on the way.
        Input::TouchMove(finger, from + glm::vec2(20, 0));
        Frames(1);
        Input::TouchMove(finger, to);
        Frames(1);
    }
    void Release(int finger) {
        Input::TouchEnd(finger);
        Frames(2);
    }
    /// Copies made for dragging that are still in the scene.
    int Ghosts() const {
        // Looks only at direct children of the root, which is where a ghost has to be placed to be
        // counted.
        int n = 0;
        for (engine::Transform* child : m_root->transform()->children()) {
            n += child->gameObject()->name().find("(Clone)") != std::string::npos ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> Drops() const {
        std::vector<std::string> out;
        for (const std::string& call : m_calls) {
            if (call.find(".drop:") != std::string::npos) {
                out.push_back(call);
            }
        }
        return out;
    }

    std::vector<std::string> m_calls;
};

TEST_F(UIDragDropObjectTest, AGhostFollowsTheFingerAndTheTargetHearsTheDrop) {
    UIDragDropObject* bag = Slot("Bag", {100, 100});
    Slot("Equip", {400, 100});
    // Bag covers 100 to 200 on both axes, so the press is at its centre; (450, 160) lies inside
    // Equip, which spans x 400 to 500 and y 100 to 200.
    DragTo(0, {150, 150}, {450, 160});
    ASSERT_EQ(bag->ghostCount(), 1u);
    engine::RectTransform* ghost = bag->ghost(0);
    EXPECT_EQ(ghost->anchoredPosition(), ScreenTool::ToTopUguiCenterPosByPoint({450, 160}));
    EXPECT_EQ(ghost->transform()->GetSiblingIndex(),
              static_cast<int>(m_root->transform()->children().size()) - 1)
        << "drawn above the window";
    EXPECT_THAT(m_calls, ::testing::Contains("Bag.begin:Bag"));
    EXPECT_THAT(m_calls, ::testing::Contains("Equip.enter:Equip"));
    Release(0);
    EXPECT_THAT(Drops(), ElementsAre("Equip.drop:Bag"))
        << "never the ghost, which lets events through";
    EXPECT_EQ(bag->ghostCount(), 0u);
    EXPECT_EQ(Ghosts(), 0);
}

// Wherever a drag ends, and whatever happens to the source meanwhile, no ghost stays behind.
TEST_F(UIDragDropObjectTest, NoGhostOutlivesItsDrag) {
    struct Case {
        const char* name;
        glm::vec2 to;
        std::function<void(UIDragDropObject* bag)> meanwhile;
        // No value means the drops are not checked; an empty vector demands that there were none.
        std::optional<std::vector<std::string>> drops;
    };
    const Case cases[] = {
        {"outside any target", {1000, 500}, nullptr, std::vector<std::string>{}},
        {"onto itself", {160, 150}, nullptr, std::vector<std::string>{"Bag.drop:Bag"}},
        {"source destroyed",
         {450, 150},
         [](UIDragDropObject* bag) { engine::Destroy(bag->gameObject()); },
         {}},
        {"source hidden",
         {450, 150},
         [](UIDragDropObject* bag) { bag->gameObject()->SetActive(false); },
         {}},
        {"dragging switched off",
         {450, 150},
         [](UIDragDropObject* bag) { bag->canDrag = false; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.clear();
        UIDragDropObject* bag = Slot("Bag", {100, 100});
        // The "source destroyed" case removes the bag before clean-up, so the handle is asked
        // whether the object still exists instead of using the bag pointer again.
        const engine::Handle<engine::GameObject> bagObject(bag->gameObject());
        UIDragDropObject* equip = Slot("Equip", {400, 100});
        DragTo(0, {150, 150}, c.to);
        // Proves that a drag was under way; without it, the later count of zero could pass because
        // nothing had ever been copied.
        ASSERT_EQ(Ghosts(), 1);
        if (c.meanwhile) {
            c.meanwhile(bag);
            // Lets the change take effect while the finger is still down, since Destroy does not
            // remove the object at once.
            Frames(1);
        }
        Release(0);
        EXPECT_EQ(Ghosts(), 0);
        if (c.drops) {
            EXPECT_EQ(Drops(), *c.drops);
        }
        // Both slots must go before the next case, which puts new ones with the same names in the
        // same places.
        engine::DestroyImmediate(equip->gameObject());
        if (engine::GameObject* left = bagObject.Get()) {
            engine::DestroyImmediate(left);
        }
    }
}

TEST_F(UIDragDropObjectTest, RefusedDragsAndDropsReportOnlyTheBeginning) {
    UIDragDropObject* locked = Slot("Locked", {100, 100});
    locked->canDrag = false;
    Slot("Equip", {400, 100});
    DragTo(0, {150, 150}, {450, 150});
    // canDrag stops the ghost and the target's enter and drop callbacks, but the source still
    // reports the begin.
    EXPECT_EQ(locked->ghostCount(), 0u);
    Release(0);
    EXPECT_THAT(m_calls, ::testing::Contains("Locked.begin:Locked"));
    EXPECT_TRUE(Drops().empty());
    EXPECT_THAT(m_calls, ::testing::Not(::testing::Contains("Equip.enter:Equip")));

    m_calls.clear();
    Slot("Bag", {100, 300});
    UIDragDropObject* full = Slot("Full", {700, 100});
    full->canDrop = false;
    // Here the source may be dragged and the target refuses: (750, 150) is inside Full, which must
    // stay silent even about the pointer entering.
    DragTo(0, {150, 350}, {750, 150});
    Release(0);
    EXPECT_TRUE(Drops().empty());
    EXPECT_THAT(m_calls, ::testing::Not(::testing::Contains(::testing::StartsWith("Full."))));
}

TEST_F(UIDragDropObjectTest, TwoFingersDragTwoGhosts) {
    UIDragDropObject* a = Slot("A", {100, 100});
    UIDragDropObject* b = Slot("B", {100, 400});
    Slot("Target", {700, 100});
    Input::TouchBegin(0, {150, 150});
    Input::TouchBegin(1, {150, 450});
    Frames(1);
    Input::TouchMove(0, {300, 150});
    Input::TouchMove(1, {300, 450});
    Frames(1);
    EXPECT_EQ(a->ghostCount(), 1u);
    EXPECT_EQ(b->ghostCount(), 1u);
    // Ghosts are looked up by finger, so B's is found under 1 although it is the only one B has.
    EXPECT_NE(a->ghost(0), nullptr);
    EXPECT_NE(b->ghost(1), nullptr);
    EXPECT_EQ(Ghosts(), 2);
    Input::TouchMove(1, {750, 150});
    Frames(1);
    Input::TouchEnd(1);
    Frames(1);
    EXPECT_THAT(Drops(), ElementsAre("Target.drop:B"));
    EXPECT_EQ(Ghosts(), 1) << "the other finger still drags";
    // Finger 0 was left at (300, 150), between A and Target, so its release ends over no slot.
    Release(0);
    EXPECT_EQ(Ghosts(), 0);
}

TEST_F(UIDragDropObjectTest, ScriptsDecideWhatADropMeans) {
    UIDragDropObject* bag = Slot("Bag", {100, 100});
    UIDragDropObject* equip = Slot("Equip", {400, 100});
    Expose("bag", bag);
    Expose("equip", equip);
    ASSERT_TRUE(Run(R"(
        objects.equip.onDropAction = function(go) calls[#calls + 1] = 'dropped ' .. go.name end
        objects.bag.canDrop = false
        assert(objects.bag.canDrag and not objects.bag.canDrop)
    )"));
    // The script switched canDrop off on the bag, which is the source here. That flag only governs
    // receiving, so the drop on Equip still goes through.
    DragTo(0, {150, 150}, {450, 150});
    Release(0);
    EXPECT_EQ(Calls(), "dropped Bag");
}

// A script's own finger: pressed on the bag, dragged over five frames onto the equipment
// slot and lifted, one step a frame, as a player's would be.
TEST_F(UIDragDropObjectTest, AScriptDragsWithItsOwnFinger) {
    Expose("bag", Slot("Bag", {100, 100}));
    Expose("equip", Slot("Equip", {400, 100}));
    ASSERT_TRUE(Run(R"(
        objects.equip.onDropAction = function(go) calls[#calls + 1] = 'dropped ' .. go.name end
        assert(SimulatedTouches.Drag(150, 150, 450, 150, 5))
        assert(not SimulatedTouches.Move(10, 10, 3), 'finger 3 is not down')
        calls[#calls + 1] = 'pending ' .. SimulatedTouches.pending
    )"));
    // The drag is queued as seven steps: one press, five moves of 60 pixels each and one release.
    // Three frames leave it among the moves, and four more finish it.
    Frames(3);
    EXPECT_EQ(Ghosts(), 1) << "mid-drag";
    Frames(4);
    EXPECT_EQ(Ghosts(), 0);
    // The count was taken before any frame ran, hence its place ahead of the drop. It stays at 7
    // because the refused Move for finger 3 queued nothing.
    EXPECT_EQ(Calls(), "pending 7,dropped Bag");
}

}  // namespace
