/*
 * Drives the UI event system from raw input to handler calls. Tests place images on canvases, feed
 * touches or mouse state to the input layer, advance frames, and compare the ordered strings that
 * PointerLog components append to the shared list behind Calls(). That list grows until it is
 * cleared, so a test clears it between steps when an expectation should cover just the latest one.
 * Input takes effect when a frame runs, so several changes made before one Frames call are handled
 * together. The raycast tests skip input and query the event system directly.
 */
#include <climits>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "engine/input/Input.h"
#include "engine/input/SimulatedTouches.h"
#include "engine/render/Camera.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerInputModule.h"

#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace enginetest;
using ::testing::ElementsAre;

namespace {

/// Records every pointer event it gets as "<object>.<Event>".
class PointerLog : public Behaviour,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerClickHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IDropHandler {
    ENGINE_COMPONENT(PointerLog)

public:
    // Optional hook that runs after the click has been recorded, so "Click" is in the log even
    // when the hook throws or resets the input module.
    std::function<void()> onClick;

    void OnPointerEnter(PointerEventData&) override { Record("Enter"); }
    void OnPointerExit(PointerEventData&) override { Record("Exit"); }
    void OnPointerDown(PointerEventData&) override { Record("Down"); }
    void OnPointerUp(PointerEventData&) override { Record("Up"); }
    void OnPointerClick(PointerEventData&) override {
        Record("Click");
        if (onClick) {
            onClick();
        }
    }
    void OnBeginDrag(PointerEventData&) override { Record("BeginDrag"); }
    // The delta is part of the string, so tests check the distance of each drag step as well as
    // its order. Expected texts such as "Drag(6,8)" rely on whole numbers being printed without a
    // fraction.
    void OnDrag(PointerEventData& e) override {
        Record(fmt::format("Drag({},{})", e.delta.x, e.delta.y));
    }
    void OnEndDrag(PointerEventData&) override { Record("EndDrag"); }
    // Runs on the object that receives the drop and names the dragged one, as in
    // "Target.Drop:Item". The "?" keeps the log usable when the event carries no drag object.
    void OnDrop(PointerEventData& e) override {
        Record("Drop:" + (e.dragObject() != nullptr ? e.dragObject()->name() : std::string("?")));
    }

private:
    void Record(const std::string& what) { Calls().push_back(gameObject()->name() + "." + what); }
};
ENGINE_DEFINE_COMPONENT(PointerLog, Behaviour)

class UiEventTest : public UiTest {
public:
    // The event system and its input module share one object, which lives beside the canvases as a
    // scene root. RaycastOrderAndFiltering has to spare it when it clears the scene.
    UiEventTest() {
        GameObject* go = GameObject::Create("EventSystem");
        m_eventSystem = go->AddComponent<EventSystem>();
        go->AddComponent<PointerInputModule>();
    }

    // Position acts as the corner with the smallest coordinates: an image at (200, 0) of size 100
    // by 100 is hit at (250, 50). With log set to false the image can still be hit but has no
    // handler, so its events have to find one further up.
    Image* MakeImage(const std::string& name, RectTransform* parent, glm::vec2 position,
                     glm::vec2 size, bool log = true) {
        RectTransform* rt = MakeRect(name, parent, position, size);
        if (log) {
            rt->gameObject()->AddComponent<PointerLog>();
        }
        return rt->gameObject()->AddComponent<Image>();
    }

    // Relies on RaycastAll putting the topmost hit first. An empty result becomes "none", so a
    // test object must not carry that name.
    std::string TopAt(glm::vec2 point) {
        std::vector<RaycastResult> hits;
        m_eventSystem->RaycastAll(point, hits);
        return hits.empty() ? std::string("none") : hits.front().gameObject->name();
    }

    EventSystem* m_eventSystem;
};

// Table of scenes that are built, queried and torn down one after another in the same scene. The
// query point is (20, 20), so a rectangle meant to compete for the hit must contain it.
TEST_F(UiEventTest, RaycastOrderAndFiltering) {
    struct Case {
        const char* name;
        std::function<void(UiEventTest&)> build;
        std::string top;
    };
    const Case cases[] = {
        {"higher sorting order wins",
         [](UiEventTest& t) {
             // The orders are created as 5, 9, 7, so the winner is neither the first nor the last
             // canvas made. Picking by creation order would give "Low" or "Mid".
             t.MakeImage("Low", RectOf(t.MakeCanvas("A", 5)), {0, 0}, {100, 100});
             t.MakeImage("High", RectOf(t.MakeCanvas("B", 9)), {0, 0}, {100, 100});
             t.MakeImage("Mid", RectOf(t.MakeCanvas("C", 7)), {0, 0}, {100, 100});
         },
         "High"},
        {"equal order: the canvas enabled later",
         [](UiEventTest& t) {
             // Both canvases keep the default sorting order, which leaves the order of enabling as
             // the tie-break.
             t.MakeImage("First", RectOf(t.MakeCanvas("A")), {0, 0}, {100, 100});
             t.MakeImage("Second", RectOf(t.MakeCanvas("B")), {0, 0}, {100, 100});
         },
         "Second"},
        {"later sibling over earlier",
         [](UiEventTest& t) {
             RectTransform* root = RectOf(t.MakeCanvas("A"));
             t.MakeImage("Back", root, {0, 0}, {100, 100});
             t.MakeImage("Front", root, {0, 0}, {100, 100});
         },
         "Front"},
        {"sibling order changed",
         [](UiEventTest& t) {
             RectTransform* root = RectOf(t.MakeCanvas("A"));
             t.MakeImage("Back", root, {0, 0}, {100, 100});
             // Moving Front to the first place makes Back the later sibling, although Back was
             // created first. This shows that the current hierarchy order counts, not the order of
             // creation.
             RectOf(t.MakeImage("Front", root, {0, 0}, {100, 100}))->SetAsFirstSibling();
         },
         "Back"},
        {"child over its parent, later parent over both",
         [](UiEventTest& t) {
             RectTransform* root = RectOf(t.MakeCanvas("A"));
             Image* parent = t.MakeImage("Parent", root, {0, 0}, {100, 100});
             t.MakeImage("Child", RectOf(parent), {0, 0}, {50, 50});
             // Cover spans 10 to 110 on both axes and so contains (20, 20). Child is deeper in the
             // tree, but Cover follows Parent and therefore lies over Parent's whole subtree.
             t.MakeImage("Cover", root, {10, 10}, {100, 100});
         },
         "Cover"},
        {"raycastTarget off lets the one beneath be hit",
         [](UiEventTest& t) {
             RectTransform* root = RectOf(t.MakeCanvas("A"));
             t.MakeImage("Back", root, {0, 0}, {100, 100});
             t.MakeImage("Front", root, {0, 0}, {100, 100})->SetRaycastTarget(false);
         },
         "Back"},
        {"a group that does not block raycasts",
         [](UiEventTest& t) {
             RectTransform* root = RectOf(t.MakeCanvas("A"));
             t.MakeImage("Back", root, {0, 0}, {100, 100});
             Image* front = t.MakeImage("Front", root, {0, 0}, {100, 100});
             // FrontChild has no group of its own, so it must inherit the setting from the group
             // on Front. If the group filtered just its own object, FrontChild would be the top
             // hit.
             t.MakeImage("FrontChild", RectOf(front), {0, 0}, {100, 100});
             front->gameObject()->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
         },
         "Back"},
        {"a group ignoring its parents blocks again",
         [](UiEventTest& t) {
             Canvas* canvas = t.MakeCanvas("A");
             // This group turns raycasts off for the whole canvas, which rules out Other. Island's
             // own group ignores it and blocks by default, so Island is hit; if the override
             // failed, the answer would be "none".
             canvas->gameObject()->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
             RectTransform* root = RectOf(canvas);
             t.MakeImage("Other", root, {0, 0}, {100, 100});
             Image* island = t.MakeImage("Island", root, {0, 0}, {50, 50});
             auto* group = island->gameObject()->AddComponent<CanvasGroup>();
             group->SetIgnoreParentGroups(true);
         },
         "Island"},
        {"a disabled raycaster takes nothing",
         [](UiEventTest& t) {
             t.MakeImage("Low", RectOf(t.MakeCanvas("A", 1)), {0, 0}, {100, 100});
             Canvas* high = t.MakeCanvas("B", 2);
             t.MakeImage("High", RectOf(high), {0, 0}, {100, 100});
             // The canvas and its image stay active and keep the higher sorting order. Without its
             // raycaster the canvas adds no hits, and the lower canvas answers.
             high->gameObject()->GetComponent<GraphicRaycaster>()->SetEnabled(false);
         },
         "Low"},
        {"an inactive object is not hit",
         [](UiEventTest& t) {
             RectTransform* root = RectOf(t.MakeCanvas("A"));
             t.MakeImage("Back", root, {0, 0}, {100, 100});
             t.MakeImage("Front", root, {0, 0}, {100, 100})->gameObject()->SetActive(false);
         },
         "Back"},
        {"outside every rectangle",
         [](UiEventTest& t) {
             t.MakeImage("Far", RectOf(t.MakeCanvas("A")), {500, 500}, {10, 10});
         },
         "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.build(*this);
        EXPECT_EQ(TopAt({20, 20}), c.top);
        // Leftovers would compete in the next case, and no frame runs between cases, so the
        // objects are destroyed at once. The event system's object stays because m_eventSystem is
        // used again.
        for (GameObject* root :
             Scene(m_eventSystem->gameObject()->sceneHandle()).GetRootGameObjects()) {
            if (root != m_eventSystem->gameObject()) {
                DestroyImmediate(root);
            }
        }
    }
}

TEST_F(UiEventTest, CameraCanvasesAndOverlays) {
    GameObject* camGo = GameObject::Create("UICamera");
    auto* camera = camGo->AddComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(16.0f / 9.0f);
    camera->SetNearClipPlane(0);
    Canvas* window = MakeCanvas("Window", 50, camera);
    window->SetPlaneDistance(500);
    MakeImage("InWindow", RectOf(window), {0, 0}, {200, 200});
    EXPECT_EQ(TopAt({20, 20}), "InWindow");

    // An overlay draws over camera canvases whatever their sorting order.
    Canvas* overlay = MakeCanvas("Overlay", -10);
    // The overlay image covers 30 by 30, so (20, 20) lies in both images and (100, 100) in the
    // window alone. The overlay thus wins where it has a graphic and lets hits through elsewhere.
    MakeImage("OnOverlay", RectOf(overlay), {0, 0}, {30, 30});
    EXPECT_EQ(TopAt({20, 20}), "OnOverlay");
    EXPECT_EQ(TopAt({100, 100}), "InWindow");

    // Beyond the far clip plane a window is not drawn and takes no input.
    window->SetPlaneDistance(1.5f * camera->farClipPlane());
    EXPECT_EQ(TopAt({100, 100}), "none");
    // Half the far distance lies between the near plane at 0 and the far plane, so the window
    // takes input again. Being out of range must not leave a lasting effect.
    window->SetPlaneDistance(0.5f * camera->farClipPlane());
    EXPECT_EQ(TopAt({100, 100}), "InWindow");

    // Outside the camera's viewport nothing of its canvases is hit.
    camera->SetRect({0.5f, 0, 0.5f, 1});
    EXPECT_EQ(TopAt({100, 100}), "none");
}

TEST_F(UiEventTest, TouchDownUpAndClick) {
    RectTransform* root = RectOf(MakeCanvas("Canvas"));
    MakeImage("Button", root, {0, 0}, {100, 100});
    MakeImage("Other", root, {200, 0}, {100, 100});

    Input::TouchBegin(0, {50, 50});
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("Button.Enter", "Button.Down"));
    EXPECT_TRUE(m_eventSystem->IsPointerOverGameObject(0));
    Calls().clear();
    // A lifted finger has no position to hover at, so the release ends with an exit. The mouse
    // behaves differently, as MouseHoverEntersAndExitsAlongTheHierarchy shows.
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("Button.Up", "Button.Click", "Button.Exit"));
    EXPECT_FALSE(m_eventSystem->IsPointerOverGameObject(0));

    // Released over another object: the pressed one gets its up, nobody a click. The
    // finger slides below the drag threshold, so no drag either; it leaves the button
    // while down.
    Calls().clear();
    Input::TouchBegin(3, {95, 50});
    Frames(1);
    // Moving from 95 to 104 is 9 pixels, one short of the default threshold, yet it crosses the
    // button's edge at x = 100. That yields Button.Exit without a BeginDrag.
    Input::TouchMove(3, {104, 50});
    Frames(1);
    // The jump to x = 250 and the release fall into the same frame. The expected list has neither
    // a drag nor Other.Enter for it, so this last move counts just for deciding where the finger
    // was released.
    Input::TouchMove(3, {250, 50});
    Input::TouchEnd(3);
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("Button.Enter", "Button.Down", "Button.Exit", "Button.Up"));

    // Begun and ended between two frames: still a full click.
    Calls().clear();
    Input::TouchBegin(4, {250, 50});
    Input::TouchEnd(4);
    Frames(1);
    EXPECT_THAT(Calls(),
                ElementsAre("Other.Enter", "Other.Down", "Other.Up", "Other.Click", "Other.Exit"));
}

TEST_F(UiEventTest, DragBeginsAtTheThresholdAndDropsOnTheTarget) {
    RectTransform* root = RectOf(MakeCanvas("Canvas"));
    MakeImage("Item", root, {0, 0}, {100, 100});
    MakeImage("Target", root, {300, 0}, {100, 100});

    Input::TouchBegin(0, {50, 50});
    Frames(1);
    Calls().clear();
    // The offset (6, 8) has length sqrt(36 + 64) = 10, so reaching the threshold is enough to
    // start a drag. The first Drag comes in the same frame as BeginDrag and carries the whole
    // offset.
    Input::TouchMove(0, {56, 58});  // 10 pixels exactly
    Frames(1);
    // The pressed object drags itself, so it keeps the press until the release.
    EXPECT_THAT(Calls(), ElementsAre("Item.BeginDrag", "Item.Drag(6,8)"));
    Calls().clear();
    // Deltas are measured from the previous position, not from the press: 59 - 56 gives 3, and
    // later (350 - 59, 50 - 58) gives (291, -8). In a frame that also changes the hovered object,
    // exit and enter come before the drag.
    Input::TouchMove(0, {59, 58});
    Frames(1);
    Frames(1);  // a frame without movement sends no drag
    Input::TouchMove(0, {350, 50});
    Frames(1);
    EXPECT_THAT(Calls(),
                ElementsAre("Item.Drag(3,0)", "Item.Exit", "Target.Enter", "Item.Drag(291,-8)"));
    Calls().clear();
    // Release order matters to handlers: the pressed object gets its up first, then the object
    // beneath gets the drop while the drag is still open, then the drag ends. Press and release
    // are on different objects, so there is no click.
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("Item.Up", "Target.Drop:Item", "Item.EndDrag", "Target.Exit"));
}

TEST_F(UiEventTest, BelowTheThresholdThereIsNoDragAndTheClickStands) {
    RectTransform* root = RectOf(MakeCanvas("Canvas"));
    MakeImage("Item", root, {0, 0}, {100, 100});
    // The move of (10, 10) is longer than the default 10 pixels but shorter than 20, so the test
    // would see a drag if the new threshold were ignored.
    m_eventSystem->SetPixelDragThreshold(20);
    Input::TouchBegin(0, {50, 50});
    Frames(1);
    Input::TouchMove(0, {60, 60});  // about 14 pixels
    Frames(1);
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_THAT(Calls(),
                ElementsAre("Item.Enter", "Item.Down", "Item.Up", "Item.Click", "Item.Exit"));
}

TEST_F(UiEventTest, MouseHoverEntersAndExitsAlongTheHierarchy) {
    RectTransform* root = RectOf(MakeCanvas("Canvas"));
    Image* panel = MakeImage("Panel", root, {0, 0}, {200, 200});
    MakeImage("Child", RectOf(panel), {0, 0}, {50, 50});
    MakeImage("Beside", root, {300, 0}, {50, 50});

    Input::SetMousePosition({150, 150});
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("Panel.Enter"));
    Calls().clear();
    Input::SetMousePosition({10, 10});  // into the child: the panel stays entered
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("Child.Enter"));
    Calls().clear();
    // Leaving both levels at once exits from the innermost object outwards, and the new object is
    // entered after that.
    Input::SetMousePosition({310, 10});
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("Child.Exit", "Panel.Exit", "Beside.Enter"));
    Calls().clear();
    Input::SetMousePosition({900, 900});
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("Beside.Exit"));

    // A click with the mouse: hovering stays after the release.
    Calls().clear();
    Input::SetMousePosition({320, 20});
    // The pointer arrives over Beside and presses in the same frame. For the mouse the press is
    // handled before the hover, so Down precedes Enter; touches log Enter first.
    Input::SetMouseButton(0, true);
    Frames(1);
    Input::SetMouseButton(0, false);
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("Beside.Down", "Beside.Enter", "Beside.Up", "Beside.Click"));
}

TEST_F(UiEventTest, EventsGoToTheFirstHandlerUpTheHierarchy) {
    RectTransform* root = RectOf(MakeCanvas("Canvas"));
    Image* parent = MakeImage("Parent", root, {0, 0}, {100, 100});
    // Plain is the topmost hit at (10, 10) but has no PointerLog, so hover, press and click alike
    // must climb to Parent.
    MakeImage("Plain", RectOf(parent), {0, 0}, {50, 50}, false);
    Input::TouchBegin(0, {10, 10});
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("Parent.Enter", "Parent.Down", "Parent.Up", "Parent.Click",
                                     "Parent.Exit"));
}

TEST_F(UiEventTest, TwoTouchesAreIndependent) {
    RectTransform* root = RectOf(MakeCanvas("Canvas"));
    MakeImage("A", root, {0, 0}, {100, 100});
    MakeImage("B", root, {200, 0}, {100, 100});
    Input::TouchBegin(0, {50, 50});
    Input::TouchBegin(1, {250, 50});
    Frames(1);
    Calls().clear();
    // Finger 0 moves 30 pixels and starts a drag while finger 1 releases in the same frame. Press
    // and drag state are kept per finger, so B still gets its click, and finger 0's events come
    // first.
    Input::TouchMove(0, {80, 50});  // finger 0 drags A
    Input::TouchEnd(1);             // finger 1 clicks B
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("A.BeginDrag", "A.Drag(30,0)", "B.Up", "B.Click", "B.Exit"));
    Calls().clear();
    // Released over the object that took both the press and the drag: a click (handlers
    // that care look at eventData.dragging), no drop.
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("A.Up", "A.Click", "A.EndDrag", "A.Exit"));
    // The one touch left is finger 0, which ended in the frame just run. Finger 1 ended a frame
    // earlier and is already gone.
    EXPECT_EQ(Input::touchCount(), 1);  // ended touches stay for their last frame
    Frames(1);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(UiEventTest, AHandlerMayDropEveryPointerMidEvent) {
    RectTransform* root = RectOf(MakeCanvas("Canvas"));
    Image* a = MakeImage("A", root, {0, 0}, {100, 100});
    MakeImage("B", root, {200, 0}, {100, 100});
    // Toggling the module drops its pointers while it is still delivering finger 0's click. The
    // module must therefore not depend on its pointer records surviving a handler call.
    a->gameObject()->GetComponent<PointerLog>()->onClick = [this] {
        m_eventSystem->inputModule()->SetEnabled(false);
        m_eventSystem->inputModule()->SetEnabled(true);
    };
    Input::TouchBegin(0, {50, 50});
    Input::TouchBegin(1, {250, 50});
    Frames(1);
    Input::TouchEnd(0);
    Frames(1);
    // Discards what the toggling frame logged, so the check below covers finger 1's release alone.
    // The finger still hovers B, which is why an exit remains.
    Calls().clear();
    // Finger 1's press was dropped: its release neither ups nor clicks.
    Input::TouchEnd(1);
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("B.Exit"));
}

TEST_F(UiEventTest, ThrowingHandlerIsLoggedAndTheFrameGoesOn) {
    RectTransform* root = RectOf(MakeCanvas("Canvas"));
    Image* a = MakeImage("A", root, {0, 0}, {100, 100});
    a->gameObject()->GetComponent<PointerLog>()->onClick = [] { throw std::runtime_error("boom"); };
    Input::TouchBegin(0, {50, 50});
    Input::TouchEnd(0);
    Frames(1);
    // The logged message names the component type, the handler and the exception text. A.Exit in
    // the list below shows that delivery went on after the throw.
    EXPECT_TRUE(m_log.Contains(LogType::Exception, "PointerLog.OnPointerClick: boom"));
    EXPECT_THAT(Calls(), ElementsAre("A.Enter", "A.Down", "A.Up", "A.Click", "A.Exit"));
}

// A scripted drag is a real one: one step a frame, the same events in the same order.
TEST_F(UiEventTest, SimulatedTouchesArriveOneStepAFrameAsRealTouches) {
    RectTransform* root = RectOf(MakeCanvas("Canvas"));
    MakeImage("Item", root, {0, 0}, {100, 100});
    MakeImage("Target", root, {300, 0}, {100, 100});
    MakeImage("B", root, {600, 0}, {100, 100});

    // Two drag steps make four queued entries: down, two moves of 150 pixels, and up. With the
    // tap's down and up, six are pending. The first move stops at x = 200, between Item and
    // Target, so that frame has an exit without an enter.
    ASSERT_TRUE(SimulatedTouches::Drag(0, {50, 50}, {350, 50}, 2));
    ASSERT_TRUE(SimulatedTouches::Tap(1, {650, 50}));
    EXPECT_EQ(SimulatedTouches::pending(), 6);
    std::vector<std::vector<std::string>> frames;
    for (int i = 0; i < 4; ++i) {
        // Keeping one list per frame checks the timing as well as the order. Both fingers advance
        // in the same frame, so the tap is over in the second frame while the drag needs four.
        Frames(1);
        frames.push_back(Calls());
        Calls().clear();
    }
    EXPECT_EQ(SimulatedTouches::pending(), 0);
    EXPECT_THAT(frames, ElementsAre(ElementsAre("Item.Enter", "Item.Down", "B.Enter", "B.Down"),
                                    ElementsAre("Item.Exit", "Item.BeginDrag", "Item.Drag(150,0)",
                                                "B.Up", "B.Click", "B.Exit"),
                                    ElementsAre("Target.Enter", "Item.Drag(150,0)"),
                                    ElementsAre("Item.Up", "Target.Drop:Item", "Item.EndDrag",
                                                "Target.Exit")));
    Frames(1);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(UiEventTest, SimulatedHoldsWaitAndClearReleasesAFingerLeftDown) {
    RectTransform* root = RectOf(MakeCanvas("Canvas"));
    MakeImage("A", root, {0, 0}, {100, 100});
    // A hold counts one pending entry per frame, so 2 + 1 + 1 gives the 4 expected below. It may
    // come before the press, which then lands in the third frame.
    SimulatedTouches::Hold(0, 2);
    SimulatedTouches::Down(0, {50, 50});
    SimulatedTouches::Move(0, {90, 50});
    EXPECT_EQ(SimulatedTouches::pending(), 4);
    Frames(2);
    EXPECT_TRUE(Calls().empty());
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("A.Enter", "A.Down"));
    Calls().clear();
    // The finger is really down by now, so clearing leaves one release in the queue instead of
    // nothing. It lifts at (50, 50), where it was pressed, and that still makes a click.
    SimulatedTouches::Clear();  // the move is forgotten, the finger lifted
    EXPECT_EQ(SimulatedTouches::pending(), 1);
    Frames(1);
    EXPECT_THAT(Calls(), ElementsAre("A.Up", "A.Click", "A.Exit"));
    EXPECT_TRUE(SimulatedTouches::Down(0, {50, 50})) << "the finger is free again";
}

TEST_F(UiEventTest, SimulatedStepsThatCannotFollowAreRefused) {
    // This press is queued but no frame has run yet. Later steps are judged by the state the
    // finger will have after its queue, so a second press of finger 2 is refused already.
    SimulatedTouches::Down(2, {10, 10});
    struct Case {
        const char* what;
        std::function<bool()> step;
    };
    const Case cases[] = {
        {"press of a finger that will be down",
         [] {
             return SimulatedTouches::Down(2, {0, 0});
         }},
        {"tap of a finger that will be down",
         [] {
             return SimulatedTouches::Tap(2, {0, 0});
         }},
        {"move of a finger that is up",
         [] {
             return SimulatedTouches::Move(3, {0, 0});
         }},
        {"release of a finger that is up", [] { return SimulatedTouches::Up(3); }},
        {"negative finger",
         [] {
             return SimulatedTouches::Down(-1, {0, 0});
         }},
        {"position not a number",
         [] {
             return SimulatedTouches::Down(4, {NAN, 0});
         }},
        {"drag to infinity",
         [] {
             return SimulatedTouches::Drag(4, {0, 0}, {INFINITY, 0}, 3);
         }},
        {"hold of no frames", [] { return SimulatedTouches::Hold(2, 0); }},
        {"drag of a billion frames",
         [] {
             // Drags have a limit on their number of steps, unlike holds, which accept INT_MAX
             // frames further down.
             return SimulatedTouches::Drag(4, {0, 0}, {10, 0}, 1000000000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.step());
    }
    // A refused call must leave nothing behind, which matters most for Tap and Drag because they
    // consist of several steps.
    EXPECT_EQ(SimulatedTouches::pending(), 1) << "only the first press is queued";
    // Together with the queued press the true total is twice INT_MAX plus one, so the count has to
    // stop at INT_MAX instead of wrapping to a wrong value.
    SimulatedTouches::Hold(5, INT_MAX);
    SimulatedTouches::Hold(5, INT_MAX);
    EXPECT_EQ(SimulatedTouches::pending(), INT_MAX) << "long holds add up without overflow";
    // The press of finger 2 never reached a frame, so clearing frees the finger for a new press.
    // The holds go too and cannot delay what follows.
    SimulatedTouches::Clear();
    SimulatedTouches::Down(2, {10, 10});
    // The warning comes from the refused move in the table above, so a refusal is logged as well
    // as returned as false.
    EXPECT_TRUE(m_log.Contains(LogType::Warning, "SimulatedTouches.Move: finger 3 is not down"));
    Frames(2);
    EXPECT_EQ(Input::touchCount(), 1);
}

}  // namespace
