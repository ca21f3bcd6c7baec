/*
 * Drives the UI controls by simulated touches and by direct calls, and checks their values,
 * callbacks and layout. The fixture sets up an event system with a pointer module and one canvas;
 * a touch given to Input reaches a control during the next Frames call, so pointer steps are
 * followed by a frame before the result is read. Controls sit at known pixel positions, which lets
 * a test work out the expected value from the touch point. UiScrollRectTest builds on the same
 * fixture and adds a scrolling view with taller content.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "engine/input/Input.h"
#include "engine/resources/Template.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/PointerInputModule.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace enginetest;
using ::testing::ElementsAre;

namespace {

class UiControlTest : public UiTest {
public:
    // The event system and the pointer module are what turn touches into control events. They must
    // exist before the first Tap.
    UiControlTest() {
        GameObject* go = GameObject::Create("EventSystem");
        go->AddComponent<EventSystem>();
        go->AddComponent<PointerInputModule>();
        m_root = RectOf(MakeCanvas("Canvas"));
    }

    /// A control on an image covering position..position+size.
    template <typename T>
    T* MakeControl(const std::string& name, glm::vec2 position, glm::vec2 size,
                   RectTransform* parent = nullptr) {
        // Without a parent the control goes straight onto the canvas, where positions are canvas
        // positions.
        RectTransform* rt = MakeRect(name, parent != nullptr ? parent : m_root, position, size);
        // Gives the control something to show and to be hit on. The tint test relies on the button
        // having this image as its target graphic without being told.
        rt->gameObject()->AddComponent<Image>();
        return rt->gameObject()->template AddComponent<T>();
    }

    // Press and release both come before the frame, so a control has to handle the two within a
    // single frame.
    void Tap(glm::vec2 at) {
        Input::TouchBegin(0, at);
        Input::TouchEnd(0);
        Frames(1);
    }

    RectTransform* m_root;
};

TEST_F(UiControlTest, ButtonClicksOnlyWhenInteractable) {
    struct Case {
        const char* name;
        bool own;
        bool outerGroup;
        bool innerGroup;
        // Makes the inner group's answer final, so a blocked outer group no longer counts.
        bool innerIgnoresParents;
        bool clicks;
    };
    // A button works if its own switch is on and each group above it agrees, up to and including
    // the first one that ignores its parents. The last case clicks because the blocked outer group
    // lies beyond that point.
    const Case cases[] = {
        {"plain", true, true, true, false, true},
        {"switched off", false, true, true, false, false},
        {"a group above says no", true, false, true, false, false},
        {"the nearer group says no", true, true, false, false, false},
        {"a group that ignores its parents says yes", true, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* outer = MakeRect("Outer", m_root, {0, 0}, {400, 400});
        outer->gameObject()->AddComponent<CanvasGroup>()->SetInteractable(c.outerGroup);
        RectTransform* inner = MakeRect("Inner", outer, {0, 0}, {400, 400});
        auto* group = inner->gameObject()->AddComponent<CanvasGroup>();
        group->SetInteractable(c.innerGroup);
        group->SetIgnoreParentGroups(c.innerIgnoresParents);
        auto* button = MakeControl<Button>("Button", {0, 0}, {100, 100}, inner);
        button->SetInteractable(c.own);
        int clicks = 0;
        button->onClick().AddListener([&] { ++clicks; });
        // Clicks twice by different ways, a touch and a direct Press, so the count is 2 when
        // clicks are allowed and 0 when neither may get through.
        Tap({50, 50});
        button->Press();
        EXPECT_EQ(clicks, c.clicks ? 2 : 0);
        EXPECT_EQ(button->currentSelectionState() == Selectable::SelectionState::Disabled,
                  !c.clicks);
        // Removed at once, since the next case puts its button on the same spot and an old one
        // could catch the tap.
        DestroyImmediate(outer->gameObject());
    }
}

TEST_F(UiControlTest, DisabledStateTintsTheTargetGraphic) {
    auto* button = MakeControl<Button>("Button", {0, 0}, {100, 100});
    Graphic* graphic = button->targetGraphic();
    ASSERT_NE(graphic, nullptr);
    button->SetInteractable(false);
    // The tint follows the switch within the call; no frame is needed.
    EXPECT_EQ(graphic->tintColor(), button->colors().disabledColor);
    button->SetInteractable(true);
    EXPECT_EQ(graphic->tintColor(), button->colors().normalColor);
}

TEST_F(UiControlTest, RemoveAllListenersKeepsTemplateListeners) {
    std::string error;
    // The button names its receiver by a path in the template, with the method to call and the
    // argument to pass. Such a listener is part of the data, unlike those added in code.
    auto t = Template::Parse(R"({"name": "Window", "components": [{"type": "RectTransform"}],
        "children": [
          {"name": "Receiver", "components": [{"type": "Recorder"}]},
          {"name": "Ok", "components": [
            {"type": "RectTransform"}, {"type": "Image"},
            {"type": "Button", "fields": {"onClick": [
              {"target": {"$ref": "Window/Receiver"}, "method": "OnPing", "argument": "from template"}]}}]}]})",
                             "Window", &error);
    ASSERT_NE(t, nullptr) << error;
    GameObject* window = Instantiate(*t, m_root->transform());
    auto* button = window->transform()->Find("Ok")->gameObject()->GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    // Counts the listeners from the template only. It is checked before a run-time listener is
    // added.
    ASSERT_EQ(button->onClick().GetPersistentEventCount(), 1);
    int runtimeCalls = 0;
    button->onClick().AddListener([&] { ++runtimeCalls; });
    button->Press();
    EXPECT_EQ(runtimeCalls, 1);
    // Awake and OnEnable are left over from Instantiate, as the list was not cleared. OnPing is
    // the part that Press adds.
    EXPECT_THAT(Calls(), ElementsAre("Receiver.Awake", "Receiver.OnEnable", "Receiver.OnPing"));
    auto* receiver = window->transform()->Find("Receiver")->gameObject()->GetComponent<Recorder>();
    EXPECT_EQ(receiver->lastMessage, "from template");

    button->onClick().RemoveAllListeners();
    Calls().clear();
    button->Press();
    // Still 1: the run-time listener is gone, while the one from the template fires again.
    EXPECT_EQ(runtimeCalls, 1);
    EXPECT_THAT(Calls(), ElementsAre("Receiver.OnPing"));

    // A copy keeps the template listener, aimed at its own receiver; run-time ones stay.
    button->onClick().AddListener([&] { ++runtimeCalls; });
    GameObject* copy = Instantiate(*window, m_root->transform());
    auto* copiedButton = copy->transform()->Find("Ok")->gameObject()->GetComponent<Button>();
    Calls().clear();
    copiedButton->Press();
    EXPECT_EQ(runtimeCalls, 1);
    EXPECT_THAT(Calls(), ElementsAre("Receiver.OnPing"));
    // The target is looked at directly, because both receivers have the same name and the call
    // list can't tell them apart.
    const auto* call = copiedButton->onClick().persistentCalls().Get(0);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->target.Get(), copy->transform()->Find("Receiver")->gameObject());
}

TEST_F(UiControlTest, RunTimeListenersComeAndGoById) {
    UIEvent<int> event;
    std::vector<std::string> seen;
    // The returned id is the way to remove this listener later. Removing it a second time finds
    // nothing and returns false.
    const int a = event.AddListener([&](int v) { seen.push_back(fmt::format("a{}", v)); });
    event.AddListener([&](int v) {
        seen.push_back(fmt::format("b{}", v));
        // Throws after noting the call, so "b1" is recorded and the event must still go on to the
        // third listener.
        throw std::runtime_error("listener failed");
    });
    event.AddListener([&](int v) { seen.push_back(fmt::format("c{}", v)); });
    event.Invoke(1);
    EXPECT_TRUE(event.RemoveListener(a));
    EXPECT_FALSE(event.RemoveListener(a));
    event.Invoke(2);
    // The first round reaches all three. In the second, a has been removed, and b is still called
    // although it threw before.
    EXPECT_THAT(seen, ElementsAre("a1", "b1", "c1", "b2", "c2"));
    EXPECT_TRUE(m_log.Contains(LogType::Exception, "UIEvent listener: listener failed"));
}

TEST_F(UiControlTest, ToggleGroupKeepsOneOn) {
    auto* group = m_root->gameObject()->AddComponent<ToggleGroup>();
    std::vector<std::string> changes;
    Toggle* toggles[3];
    for (int i = 0; i < 3; ++i) {
        // The toggles lie side by side, each 100 wide, so a tap at x = 150 hits T1.
        toggles[i] = MakeControl<Toggle>(fmt::format("T{}", i), {i * 100.0f, 0}, {100, 100});
        toggles[i]->SetGroup(group);
        // i is captured by value, since the loop variable is gone when the callback runs.
        toggles[i]->onValueChanged().AddListener([&changes, i](bool on) {
            changes.push_back(fmt::format("T{} {}", i, on ? "on" : "off"));
        });
    }
    Frames(1);  // the group starts: none was on, so the first is
    EXPECT_TRUE(toggles[0]->isOn());
    EXPECT_THAT(changes, ElementsAre("T0 on"));

    changes.clear();
    Tap({150, 50});
    // The toggle that was on goes off before the new one reports, so listeners don't see two on at
    // once.
    EXPECT_THAT(changes, ElementsAre("T0 off", "T1 on"));
    EXPECT_THAT(group->ActiveToggles(), ElementsAre(toggles[1]));

    changes.clear();
    Tap({150, 50});  // the one that is on stays on
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_TRUE(changes.empty());

    // Allows the group to be empty. The very tap that did nothing before now turns T1 off.
    group->SetAllowSwitchOff(true);
    Tap({150, 50});
    EXPECT_THAT(changes, ElementsAre("T1 off"));
    EXPECT_FALSE(group->AnyTogglesOn());

    // A toggle out of the group is free again.
    toggles[2]->SetGroup(nullptr);
    toggles[2]->SetIsOn(true);
    // T0 is still in the group, so turning it on would have switched T2 off had T2 remained a
    // member.
    toggles[0]->SetIsOn(true);
    EXPECT_TRUE(toggles[2]->isOn());
    group->SetAllowSwitchOff(false);
    // Empties the group even though switching off is forbidden again: that setting limits clicks,
    // not this call.
    group->SetAllTogglesOff();
    EXPECT_FALSE(toggles[0]->isOn());
}

TEST_F(UiControlTest, ToggleShowsItsCheckMarkOnlyWhenOn) {
    auto* toggle = MakeControl<Toggle>("T", {0, 0}, {100, 100});
    RectTransform* mark = MakeRect("Mark", RectOf(toggle), {0, 0}, {10, 10});
    auto* markImage = mark->gameObject()->AddComponent<Image>();
    toggle->SetGraphic(markImage);
    // The toggle starts off, so the mark is hidden as soon as it is assigned, by its alpha and not
    // by deactivating it.
    EXPECT_EQ(markImage->tintColor().a, 0.0f);
    // Leaves out the callback but still has to update the mark.
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_EQ(markImage->tintColor().a, 1.0f);
}

TEST_F(UiControlTest, SliderClampsRoundsAndNotifiesOnChange) {
    struct Case {
        float min, max;
        bool whole;
        float set;
        float value;
    };
    // Whole numbers round to the nearest, so 7.5 gives 8 and 7.4 gives 7. Values outside the range
    // stop at its ends, and a range of 5 to 5 leaves 5 as the one possible value.
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f}, {0, 1, false, 2, 1},    {0, 1, false, -1, 0},
        {0, 10, true, 7.5f, 8},      {0, 10, true, 7.4f, 7}, {-5, 5, true, -9, -5},
        {5, 5, false, 9, 5},
    };
    for (const Case& c : cases) {
        auto* slider = MakeControl<Slider>("Slider", {0, 0}, {100, 20});
        slider->SetMinValue(c.min);
        slider->SetMaxValue(c.max);
        slider->SetWholeNumbers(c.whole);
        slider->SetValue(c.set);
        EXPECT_FLOAT_EQ(slider->value(), c.value) << c.min << ".." << c.max << " set " << c.set;
        DestroyImmediate(slider->gameObject());
    }

    auto* slider = MakeControl<Slider>("Slider", {0, 0}, {100, 20});
    std::vector<float> seen;
    slider->onValueChanged().AddListener([&](float v) { seen.push_back(v); });
    // The value is 0, which lies inside the new range too, so widening it makes no callback.
    slider->SetMaxValue(10);
    slider->SetValue(6);
    slider->SetValue(6);     // unchanged: no callback
    slider->SetMaxValue(4);  // clamps the value, with a callback
    slider->SetValueWithoutNotify(1);
    slider->SetWholeNumbers(true);  // 1 is whole already
    EXPECT_THAT(seen, ElementsAre(6, 4));
    // 1 in a range of 0 to 4. The silent change counts here, though it is absent from the
    // callbacks.
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.25f);
}

TEST_F(UiControlTest, SliderFollowsThePointerWithoutJumpingUnderTheHandle) {
    auto* slider = MakeControl<Slider>("Slider", {100, 0}, {200, 20});
    RectTransform* area = RectTransform::Create("HandleArea", RectOf(slider));
    // Anchored to all four corners with no extra size, the area covers the slider exactly, so the
    // handle's anchors are fractions of the slider's length.
    area->SetAnchors({0, 0}, {1, 1});
    area->SetSizeDelta({0, 0});
    RectTransform* handle = MakeRect("Handle", area, {0, 0}, {20, 20});
    // With the pivot in its middle, the handle is centred on the point that stands for the value.
    handle->SetPivot({0.5f, 0.5f});
    handle->gameObject()->AddComponent<Image>();
    slider->SetHandleRect(handle);
    RectTransform* fill = RectTransform::Create("Fill", RectOf(slider));
    slider->SetFillRect(fill);
    // The slider runs from x = 100 to 300, so each unit takes 20 pixels.
    slider->SetMaxValue(10);
    slider->SetWholeNumbers(true);

    Input::TouchBegin(0, {250, 10});  // three quarters along
    Frames(1);
    EXPECT_FLOAT_EQ(slider->value(), 8);  // 7.5 rounded
    // The handle stands at the rounded value, 8 of 10, and not under the finger at 0.75.
    ExpectVec2Near(handle->anchorMin(), {0.8f, 0});
    // The fill's own y is passed as the expected one, so this checks x alone.
    ExpectVec2Near(fill->anchorMax(), {0.8f, fill->anchorMax().y});
    // 20 pixels from the left end, which is one unit.
    Input::TouchMove(0, {120, 10});
    Frames(1);
    EXPECT_FLOAT_EQ(slider->value(), 1);
    Input::TouchEnd(0);
    Frames(1);

    // Pressing the handle 4 pixels right of its centre and dragging keeps that offset.
    slider->SetValue(5);  // handle centre at x = 200
    Input::TouchBegin(0, {204, 10});
    Frames(1);
    EXPECT_FLOAT_EQ(slider->value(), 5);
    Input::TouchMove(0, {244, 10});  // 40 pixels: two steps
    Frames(1);
    EXPECT_FLOAT_EQ(slider->value(), 7);
    Input::TouchEnd(0);
    Frames(1);
}

TEST_F(UiControlTest, ScrollbarPlacesItsHandleAndSnapsToSteps) {
    auto* bar = MakeControl<Scrollbar>("Bar", {0, 0}, {20, 200});
    RectTransform* handle = RectTransform::Create("Handle", RectOf(bar));
    bar->SetHandleRect(handle);
    bar->SetDirection(Scrollbar::Direction::BottomToTop);
    bar->SetSize(0.25f);
    bar->SetValue(0.5f);
    // A handle of 0.25 leaves 0.75 of the bar to travel. Half of that is 0.375, where the handle
    // begins, and it ends 0.25 further, at 0.625.
    ExpectVec2Near({handle->anchorMin().y, handle->anchorMax().y}, {0.375f, 0.625f});
    std::vector<float> seen;
    bar->onValueChanged().AddListener([&](float v) { seen.push_back(v); });
    // Three steps allow 0, 0.5 and 1. Both 0.7 and 0.6 snap to 0.5, which is the value already, so
    // no callback comes; 0.8 is nearer to 1.
    bar->SetNumberOfSteps(3);
    bar->SetValue(0.7f);
    bar->SetValue(0.6f);  // still the middle step
    bar->SetValue(0.8f);
    EXPECT_THAT(seen, ElementsAre(1.0f));
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
}

// Adds a view 200 wide and 100 high over content 400 high, which leaves 300 to scroll.
class UiScrollRectTest : public UiControlTest {
public:
    UiScrollRectTest() {
        m_scroll = MakeControl<ScrollRect>("Scroll", {0, 0}, {200, 100});
        m_content = RectTransform::Create("Content", RectOf(m_scroll));
        // Hung from the view's top edge and as wide as the view. With the pivot at the top as
        // well, the content's anchored y tells how far it is scrolled down: 0 at the top, 300 at
        // the bottom.
        m_content->SetAnchors({0, 1}, {1, 1});
        m_content->SetPivot({0.5f, 1});
        m_content->SetSizeDelta({0, 400});  // 200 × 400, top at the view's top
        m_content->SetAnchoredPosition({0, 0});
        m_scroll->SetContent(m_content);
        // Keeps x out of the results, so the tests can expect 0 there.
        m_scroll->SetHorizontal(false);
    }

    /// Presses at from, moves the drag threshold (10) towards to, where the drag begins
    /// and the scrolling counts from, then to `to` in steps, a frame each.
    void Press(glm::vec2 from, glm::vec2 to, int steps) {
        Input::TouchBegin(0, from);
        Frames(1);
        // from and to must differ, as a zero vector has no direction to normalise.
        const glm::vec2 start = from + glm::normalize(to - from) * 10.0f;
        Input::TouchMove(0, start);
        Frames(1);
        for (int i = 1; i <= steps; ++i) {
            // The last step, where i equals steps, lands exactly on to.
            Input::TouchMove(0, start + (to - start) * (static_cast<float>(i) / steps));
            Frames(1);
        }
    }
    // Includes a frame, so whatever follows a release, such as springing back, has already begun
    // when this returns.
    void Release() {
        Input::TouchEnd(0);
        Frames(1);
    }

    ScrollRect* m_scroll;
    RectTransform* m_content;
};

TEST_F(UiScrollRectTest, NormalizedPositionMapsTheContent) {
    EXPECT_NEAR(m_scroll->verticalNormalizedPosition(), 1.0f, 1e-5f);  // the top is shown
    // The normalised position counts from the bottom: y is 300 × (1 - position), so 0 gives 300
    // and 0.5 gives 150.
    m_scroll->SetVerticalNormalizedPosition(0);
    ExpectVec2Near(m_content->anchoredPosition(), {0, 300});
    m_scroll->SetVerticalNormalizedPosition(0.5f);
    ExpectVec2Near(m_content->anchoredPosition(), {0, 150});
    EXPECT_NEAR(m_scroll->verticalNormalizedPosition(), 0.5f, 1e-5f);

    std::vector<glm::vec2> seen;
    m_scroll->onValueChanged().AddListener([&](glm::vec2 p) { seen.push_back(p); });
    // The callback comes from the frame, not from the setter, and reports just the position
    // reached by then.
    Frames(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].y, 0.5f, 1e-5f);
    Frames(1);
    EXPECT_EQ(seen.size(), 1u);  // nothing moved
}

TEST_F(UiScrollRectTest, ClampedDragStopsAtTheEdge) {
    m_scroll->SetMovementType(ScrollRect::MovementType::Clamped);
    m_scroll->SetInertia(false);
    // Of the 110 pixels the first 10 are the threshold, so the drag counts from y = 30 to 130.
    Press({100, 20}, {100, 130}, 4);  // 100 up
    Release();
    ExpectVec2Near(m_content->anchoredPosition(), {0, 100});
    Press({100, 95}, {100, -35}, 4);  // 120 down: 20 past the top
    ExpectVec2Near(m_content->anchoredPosition(), {0, 0});
    Release();
    EXPECT_NEAR(m_scroll->verticalNormalizedPosition(), 1.0f, 1e-5f);
}

TEST_F(UiScrollRectTest, ElasticPullSpringsBackAndInertiaCoasts) {
    // Without inertia, any movement after the release comes from the spring alone. The movement
    // type is left at its default, which is the elastic one.
    m_scroll->SetInertia(false);
    Press({100, 90}, {100, 40}, 4);  // 40 past the top
    // Against resistance: (1 - 1 / (40 × 0.55 / 100 + 1)) × 100 of the 40.
    EXPECT_NEAR(m_content->anchoredPosition().y, -18.03f, 0.01f);
    // While pulled past the top the position is reported as it is, not clamped to 1.
    EXPECT_GT(m_scroll->verticalNormalizedPosition(), 1.0f);
    Release();
    EXPECT_GT(m_content->anchoredPosition().y, -18.0f);
    Frames(10);  // a second of 0.1 s frames: back at the edge
    EXPECT_NEAR(m_content->anchoredPosition().y, 0.0f, 0.01f);

    m_scroll->SetInertia(true);
    // That is 100 a second. The check below asks for just over half of it, leaving room for how
    // the speed is measured.
    Press({100, 10}, {100, 60}, 4);  // 10 up per 0.1 s frame
    EXPECT_GT(m_scroll->velocity().y, 50.0f);
    Release();
    // Taken after the release frame, so the three frames that follow have no touch behind them and
    // can move the content by inertia only.
    const float released = m_content->anchoredPosition().y;
    Frames(3);
    EXPECT_GT(m_content->anchoredPosition().y, released);
    const float speed = m_scroll->velocity().y;
    Frames(1);
    EXPECT_LT(m_scroll->velocity().y, speed);  // slowing down
}

TEST_F(UiControlTest, DropdownChoosesFromItsList) {
    auto* dropdown = MakeControl<Dropdown>("Dropdown", {0, 0}, {200, 40});
    RectTransform* caption = MakeRect("Label", RectOf(dropdown), {0, 0}, {200, 40});
    dropdown->SetCaptionText(caption->gameObject()->AddComponent<Text>());
    // The pattern for the drop-down list: its one item, a toggle with a label, is repeated for
    // each option.
    RectTransform* tmpl = MakeRect("Template", RectOf(dropdown), {0, -200}, {200, 200});
    auto* item = MakeControl<Toggle>("Item", {0, 160}, {200, 40}, tmpl);
    RectTransform* itemLabel = MakeRect("ItemLabel", RectOf(item), {0, 0}, {200, 40});
    dropdown->SetItemText(itemLabel->gameObject()->AddComponent<Text>());
    // Hidden, so the pattern itself doesn't show under the dropdown or take the taps.
    tmpl->gameObject()->SetActive(false);
    dropdown->SetTemplate(tmpl);

    dropdown->AddOptions({"Low", "Medium", "High"});
    EXPECT_EQ(dropdown->value(), 0);
    // The first options select entry 0 and show it in the caption, without a call to SetValue.
    EXPECT_EQ(dropdown->captionText()->text(), "Low");
    std::vector<int> seen;
    dropdown->onValueChanged().AddListener([&](int v) { seen.push_back(v); });
    dropdown->SetValue(7);  // clamped to the last option
    EXPECT_EQ(dropdown->value(), 2);
    EXPECT_EQ(dropdown->captionText()->text(), "High");

    Tap({100, 20});
    ASSERT_TRUE(dropdown->isExpanded());
    std::vector<std::string> labels;
    std::vector<Text*> texts;
    dropdown->list()->GetComponentsInChildren(texts);
    for (Text* t : texts) {
        labels.push_back(t->text());
    }
    EXPECT_THAT(labels, ElementsAre("Low", "Medium", "High"));
    std::vector<Toggle*> items;
    dropdown->list()->GetComponentsInChildren(items);
    // One toggle for each option; the pattern item must not turn up as a fourth. The one for the
    // current value, index 2, is already on.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[2]->isOn());

    items[1]->SetIsOn(true);  // what a click on the item does
    EXPECT_EQ(dropdown->value(), 1);
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->captionText()->text(), "Medium");
    // 2 from the clamped SetValue and 1 from the choice. Opening the list, which turns on the
    // current item, adds nothing.
    EXPECT_THAT(seen, ElementsAre(2, 1));
    Frames(1);  // the list goes at the end of the frame
    // A list left behind under the dropdown would make a third child.
    EXPECT_EQ(tmpl->transform()->parent()->childCount(), 2);  // label and template
}

TEST_F(UiControlTest, InputFieldFiltersLimitsAndReportsEdits) {
    auto* field = MakeControl<InputField>("Field", {0, 0}, {200, 40});
    RectTransform* label = MakeRect("Label", RectOf(field), {0, 0}, {200, 40});
    auto* text = label->gameObject()->AddComponent<Text>();
    field->SetTextComponent(text);
    field->SetCharacterLimit(5);
    std::vector<std::string> changes, ends;
    field->onValueChanged().AddListener([&](std::string s) { changes.push_back(s); });
    field->onEndEdit().AddListener([&](std::string s) { ends.push_back(s); });

    // Each of the two Chinese characters takes three bytes in UTF-8, so a limit counted in bytes
    // would have cut the second one in half.
    field->SetText("名字abcdef");
    EXPECT_EQ(field->text(), "名字abc");  // five characters, not five bytes
    EXPECT_EQ(text->text(), "名字abc");

    Tap({100, 20});
    ASSERT_TRUE(field->isFocused());
    changes.clear();
    // Each typed character is an edit of its own, so one frame gives three callbacks. The
    // backspaces take from the end of the text, where the caret is after the tap.
    Input::TypeText("\b\bX");
    Frames(1);
    EXPECT_EQ(field->text(), "名字aX");
    EXPECT_THAT(changes, ElementsAre("名字ab", "名字a", "名字aX"));
    // The text has four characters and a limit of five: y fits, z is dropped, and the line break
    // ends the edit without becoming part of the text.
    Input::TypeText("yz\n");  // only one fits; return ends the edit
    Frames(1);
    EXPECT_EQ(field->text(), "名字aXy");
    EXPECT_FALSE(field->isFocused());
    EXPECT_THAT(ends, ElementsAre("名字aXy"));

    // Escape puts back the text editing began with.
    field->SetContentType(InputField::ContentType::IntegerNumber);
    // Changing the content type filters the text already there. None of it is part of a number, so
    // nothing is left.
    EXPECT_EQ(field->text(), "");
    // The letter is skipped and the digits after it are kept; the sign is allowed at the front.
    field->SetText("-12a3");
    EXPECT_EQ(field->text(), "-123");
    Tap({100, 20});
    Frames(1);
    // The limit of five still holds and the sign counts, so only the 4 goes in.
    Input::TypeText("45");
    Frames(1);
    EXPECT_EQ(field->text(), "-1234");
    Input::SetKey(KeyCode::Escape, true);
    Frames(1);
    EXPECT_EQ(field->text(), "-123");
    // Escape ends the edit as well, and the callback gets the restored text, not the one typed.
    EXPECT_EQ(ends.back(), "-123");
}

}  // namespace
