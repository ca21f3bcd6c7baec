/*
 * Tests the interaction widgets by feeding touches into Input and running frames, then reading the
 * widget's state and the calls its callbacks recorded. A touch takes effect when a frame runs, so
 * each change of a finger is followed by at least one frame. Each widget has a fixture class of
 * its own, some with helpers that build the control and press it. Expected values follow from
 * screen pixels and from the frame length, which is 0.05 s except where a fixture passes another
 * to its base. The script tests expose objects to Lua and compare the calls collected there.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/input/Input.h"
#include "engine/loop/Time.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/ScrollRect.h"

#include "tests/ui/WidgetFixture.h"
#include "ui/UISound.h"
#include "ui/widgets/ButtonScale.h"
#include "ui/widgets/ImageExternalEvent.h"
#include "ui/widgets/PinchZoom.h"
#include "ui/widgets/PressGapEvent.h"
#include "ui/widgets/RectSizeFitter.h"
#include "ui/widgets/ScrollRectEdge.h"
#include "ui/widgets/UISlider.h"

namespace {

using engine::Input;
using ::testing::ElementsAre;

class ButtonScaleTest : public widgettest::WidgetTest {
protected:
    /// A 100 × 100 scaling button centred at centre (pixels), recording its clicks.
    ButtonScale* Button(const std::string& name, glm::vec2 centre) {
        engine::GameObject* go = MakeControl(name, centre - glm::vec2(50, 50));
        auto* rect = engine::RectTransform::Of(go);
        // With the pivot in the middle the button shrinks about its centre. The anchored position
        // places the pivot, so it has to be set again, now to the centre and not to the corner.
        rect->SetPivot({0.5f, 0.5f});
        rect->SetAnchoredPosition(centre);
        auto* button = go->AddComponent<ButtonScale>();
        button->m_audioClip = "click";
        button->onClick = [this](engine::GameObject* clicked) {
            m_clicks.push_back(clicked->name());
        };
        return button;
    }
    float ScaleOf(ButtonScale* b) { return b->transform()->localScale().x; }

    std::vector<std::string> m_clicks;
};

TEST_F(ButtonScaleTest, ShrinksWhilePressedAndClicksOnReleaseOverItself) {
    ButtonScale* button = Button("Ok", {300, 300});
    Input::TouchBegin(0, {300, 300});
    Frames(6);  // 0.3 s: past the 0.2 s shrink
    EXPECT_NEAR(ScaleOf(button), 0.85f, 1e-4f);
    EXPECT_TRUE(button->alreadyDown());
    // Released at the edge of the full size, outside the shrunk one: still a click.
    Input::TouchMove(0, {345, 300});
    Frames(1);
    // At scale 0.85 the button spans 257.5 to 342.5 in x, at full size 250 to 350, so 345 lies
    // only in the full one.
    Input::TouchEnd(0);
    Frames(6);
    EXPECT_NEAR(ScaleOf(button), 1.0f, 1e-4f);
    EXPECT_THAT(m_clicks, ElementsAre("Ok"));
    EXPECT_EQ(UISound::lastClip(), "click");
    EXPECT_FALSE(button->alreadyDown());
}

TEST_F(ButtonScaleTest, ASlideOffTheButtonShrinksAndGrowsButDoesNotClick) {
    ButtonScale* button = Button("Ok", {300, 300});
    Input::TouchBegin(0, {300, 300});
    Frames(2);
    // The finger leaves after 0.1 s, while the button is still shrinking.
    Input::TouchMove(0, {600, 300});
    Frames(2);
    Input::TouchEnd(0);
    Frames(6);
    EXPECT_NEAR(ScaleOf(button), 1.0f, 1e-4f);
    EXPECT_TRUE(m_clicks.empty());
    // The click sound belongs to the click, so a press that slides off stays silent.
    EXPECT_EQ(UISound::lastClip(), "");
}

TEST_F(ButtonScaleTest, DisabledWhilePressedItIsWholeAtOnce) {
    ButtonScale* button = Button("Ok", {300, 300});
    Input::TouchBegin(0, {300, 300});
    Frames(2);
    // Makes sure the shrink is under way, or the checks below would hold for a button that never
    // moved.
    ASSERT_LT(ScaleOf(button), 1.0f);
    button->SetEnabled(false);
    // Compared exactly, as disabling sets the scale back directly, with no frame and no tween.
    EXPECT_EQ(ScaleOf(button), 1.0f);
    EXPECT_FALSE(button->alreadyDown());
    // Enough frames to pass the 0.2 s of the shrink, so one still running would show in the scale.
    Frames(4);
    EXPECT_EQ(ScaleOf(button), 1.0f) << "the shrink was stopped";
}

// The handlers are called directly with a filled-in event, so no hit test and no frame comes
// between press and release.
TEST_F(ButtonScaleTest, AButtonScaledToNothingReportsNoClick) {
    ButtonScale* button = Button("Ok", {300, 300});
    button->down = glm::vec3(0.0f);
    // A duration of 0 applies the scale within OnPointerDown, which the next check relies on.
    button->duration = 0.0f;
    engine::PointerEventData data;
    data.position = {300, 300};
    button->OnPointerDown(data);
    EXPECT_EQ(ScaleOf(button), 0.0f);
    button->duration = 1.0f;  // still shrunk when released
    button->OnPointerUp(data);
    EXPECT_TRUE(m_clicks.empty());
}

TEST_F(ButtonScaleTest, ScriptsBindOneButtonOrEveryScalingButtonBelow) {
    engine::GameObject* panel = engine::RectTransform::Create("Panel", m_root)->gameObject();
    for (int i = 0; i < 3; ++i) {
        // The buttons stand at x = 200, 400 and 600 and keep their place on the screen under the
        // new parent, so the tap at 400 hits B1.
        ButtonScale* b = Button("B" + std::to_string(i), {200.0f + 200 * i, 300});
        engine::RectTransform::Of(b->gameObject())->SetParent(panel->transform(), true);
    }
    ButtonScale* single = Button("Single", {300, 600});
    Expose("panel", panel);
    Expose("single", single->gameObject());
    // With a nil owner the function receives the clicked object alone; with an owner it receives
    // the owner first and then the object. The second function records "self:" only if it gets
    // that very table.
    ASSERT_TRUE(Run(R"(
        local owner = {}
        UguiLuaEvent.ButtonClicksInChildren(objects.panel, nil, function(go)
            calls[#calls + 1] = go.name
        end, false)
        UguiLuaEvent.ButtonClick(objects.single, owner, function(self, go)
            calls[#calls + 1] = (self == owner and "self:" or "?:") .. go.name
        end)
    )"));
    Tap({400, 300});
    Tap({300, 600});
    EXPECT_EQ(Calls(), "B1,self:Single");
}

/// Frames of 1/8 s, exact in binary, so repeat times add up exactly.
class PressGapEventTest : public widgettest::WidgetTest {
protected:
    // The base class takes the frame length. The gap and delay tests below count in these frames:
    // 4 of them make the 0.5 s gap.
    PressGapEventTest() : WidgetTest(0.125) {
        m_press = MakeControl("Hold", {100, 100})->AddComponent<PressGapEvent>();
        m_press->pressAction = [this] {
            m_presses.push_back(engine::Time::realtimeSinceStartup());
        };
        m_press->releaseAction = [this] { ++m_releases; };
    }
    /// Holds the button for the frames given, then lifts; returns the press's real time.
    float Hold(int frames) {
        Input::TouchBegin(0, {150, 150});
        Frames(1);
        // The first frame is the one that sees the touch, so this is the time of the press; the
        // remaining frames complete the hold.
        const float start = engine::Time::realtimeSinceStartup();
        Frames(frames - 1);
        Input::TouchEnd(0);
        Frames(1);
        return start;
    }

    PressGapEvent* m_press = nullptr;
    std::vector<float> m_presses;
    int m_releases = 0;
};

TEST_F(PressGapEventTest, HeldItRepeatsEveryGapAfterTheFirstGap) {
    // The last held frame is the tenth, 1.125 s after the press, so the repeats at 0.5 s and 1.0 s
    // fall within the hold and one at 1.5 s does not.
    const float start = Hold(10);  // 1.25 s
    ASSERT_EQ(m_presses.size(), 2u);
    EXPECT_FLOAT_EQ(m_presses[0] - start, 0.5f);
    EXPECT_FLOAT_EQ(m_presses[1] - start, 1.0f);
    EXPECT_EQ(m_releases, 1);
    EXPECT_FALSE(m_press->pressed());
}

TEST_F(PressGapEventTest, WithoutStartDelayTheFirstRepeatIsAtOnce) {
    m_press->startDelay = false;
    // Three frames reach only 0.25 s past the press, too short for a second repeat after the gap.
    const float start = Hold(3);
    ASSERT_EQ(m_presses.size(), 1u);
    EXPECT_LE(m_presses[0] - start, 0.125f);
}

TEST_F(PressGapEventTest, AGapOfNothingRepeatsOnceAFrame) {
    m_press->gap = 0.0f;
    Hold(4);
    // One press for each held frame, the first included although the start delay is still on; the
    // frame of the release adds none.
    EXPECT_EQ(m_presses.size(), 4u);
    m_presses.clear();
    // A negative gap behaves like zero.
    m_press->gap = -3.0f;
    Hold(2);
    EXPECT_EQ(m_presses.size(), 2u);
}

TEST_F(PressGapEventTest, SwitchedOffDuringThePressItComesBackAtTheRelease) {
    Input::TouchBegin(0, {150, 150});
    Frames(2);
    // Switched off 0.125 s after the press, before the first repeat is due. The whole hold lasts
    // ten frames, which with the widget available gives two presses.
    m_press->available = false;
    Frames(8);
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_TRUE(m_presses.empty());
    // The release action is skipped for such a press, although the release is what makes the
    // widget available again.
    EXPECT_EQ(m_releases, 0);
    EXPECT_TRUE(m_press->available);
}

class ImageExternalEventTest : public widgettest::WidgetTest {
protected:
    ImageExternalEvent* Popup(const std::string& name, glm::vec2 corner, int group) {
        auto* external = MakeControl(name, corner)->AddComponent<ImageExternalEvent>();
        external->group = group;
        // The name is captured by value because the callback outlives this call.
        external->onDown = [this, name] { m_calls.push_back(name + ".down"); };
        external->onUp = [this, name] { m_calls.push_back(name + ".up"); };
        return external;
    }
    std::vector<std::string> m_calls;
};

TEST_F(ImageExternalEventTest, AGroupReportsOnlyTouchesOutsideAllOfIt) {
    Popup("A", {100, 100}, 3);
    Popup("B", {300, 100}, 3);
    // This point lies in A but outside B, and the next one the other way round; neither popup
    // reports, as a touch inside one member counts as inside for the whole group.
    Tap({150, 150});
    Tap({350, 150});
    EXPECT_TRUE(m_calls.empty());
    Tap({700, 500});
    // Each popup reports once as the finger goes down and once as it lifts, and both downs come
    // before the ups.
    EXPECT_THAT(m_calls, ElementsAre("A.down", "B.down", "A.up", "B.up"));
}

TEST_F(ImageExternalEventTest, AloneItReportsTouchesOutsideItsOwnRectangles) {
    ImageExternalEvent* a = Popup("A", {100, 100}, 3);
    a->ignoreGroup = true;
    // Disabled, B reports nothing itself, so the recorded calls are A's alone.
    Popup("B", {300, 100}, 3)->SetEnabled(false);
    engine::RectTransform* extra = engine::RectTransform::Create("Extra", m_root);
    // Created in the middle of the 1280 × 720 screen, it covers 590 to 690 in x and 310 to 410 in
    // y.
    extra->SetSizeDelta({100, 100});
    a->AddInvalidRect(extra);
    a->AddInvalidRect(extra);
    EXPECT_EQ(a->invalidRects.size(), 2u) << "its own node and the extra one, once";
    Tap({640, 360});  // on the extra rectangle
    EXPECT_TRUE(m_calls.empty());
    Tap({350, 150});  // on B, which is not A's
    EXPECT_THAT(m_calls, ElementsAre("A.down", "A.up"));
    // The same point counts as outside once the rectangle is destroyed; the entry must not stay
    // behind or be used.
    engine::DestroyImmediate(extra->gameObject());
    m_calls.clear();
    Tap({640, 360});
    EXPECT_THAT(m_calls, ElementsAre("A.down", "A.up"));
    EXPECT_EQ(a->invalidRects.size(), 1u) << "a rectangle that went is dropped";
}

TEST_F(ImageExternalEventTest, ScriptsAddRectanglesAndTheDownCallback) {
    engine::GameObject* popup = engine::RectTransform::Create("Popup", m_root)->gameObject();
    engine::RectTransform* extra = engine::RectTransform::Create("Extra", m_root);
    Expose("popup", popup);
    Expose("extra", extra);
    // The popup has no ImageExternalEvent yet; the calls from the script add it. Adding the same
    // rectangle twice leaves one entry.
    ASSERT_TRUE(Run(R"(
        UguiLuaEvent.ExternalAddInvalidRect(objects.popup, objects.extra)
        UguiLuaEvent.ExternalAddInvalidRect(objects.popup, objects.extra)
        UguiLuaEvent.ExternalOnDown(objects.popup, nil, function(go) calls[#calls + 1] = go.name end)
    )"));
    auto* external = popup->GetComponent<ImageExternalEvent>();
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->invalidRects.size(), 1u);
    Tap({640, 360});
    Tap({100, 100});
    // One call from two taps: the tap on the extra rectangle is ignored and the one at (100, 100)
    // is reported.
    EXPECT_EQ(Calls(), "Popup");
}

class PinchZoomTest : public widgettest::WidgetTest {
protected:
    PinchZoomTest() {
        engine::RectTransform* map = engine::RectTransform::Create("Map", m_root);
        // Centred on the screen, the map covers 440 to 840 in x and 210 to 510 in y, and the
        // pinches below begin inside it.
        map->SetSizeDelta({400, 300});
        m_content = engine::RectTransform::Create("Content", map);
        m_wrapper = engine::RectTransform::Create("Wrapper", m_content);
        m_zoom = map->gameObject()->AddComponent<PinchZoom>();
        m_zoom->contentRect = m_content;
        m_zoom->wrapper = m_wrapper;
        m_zoom->targetObject = map;
        // Lets the new component run a frame before the first finger comes down.
        Frames(1);
    }
    // Puts both fingers down or moves both, then runs one frame, so the widget sees the two
    // changes together.
    void Fingers(glm::vec2 a, glm::vec2 b, bool begin) {
        if (begin) {
            Input::TouchBegin(0, a);
            Input::TouchBegin(1, b);
        } else {
            Input::TouchMove(0, a);
            Input::TouchMove(1, b);
        }
        Frames(1);
    }

    engine::RectTransform* m_content = nullptr;
    engine::RectTransform* m_wrapper = nullptr;
    PinchZoom* m_zoom = nullptr;
};

// There are two pairs of limits. The wider one, 0.4 to 24, holds the scale while the fingers are
// down; after the lift it settles into the narrower one, whose upper end is 20.
TEST_F(PinchZoomTest, TheScaleFollowsTheFingersAndSettlesWithinItsLimits) {
    EXPECT_EQ(m_zoom->minScaleRange, 0.4f);
    EXPECT_EQ(m_zoom->maxScaleRange, 24.0f);
    Fingers({500, 360}, {600, 360}, true);
    EXPECT_TRUE(m_zoom->isPinch);
    Fingers({450, 360}, {700, 360}, false);
    // The fingers went from 100 to 250 pixels apart, hence 2.5. The wrapper takes this as its
    // scale in x and y, while the content grows in size, from 400 × 300 to 1000 × 750.
    EXPECT_FLOAT_EQ(m_zoom->scale, 2.5f);
    EXPECT_EQ(m_wrapper->transform()->localScale(), glm::vec3(2.5f, 2.5f, 1.0f));
    EXPECT_EQ(m_content->size(), glm::vec2(1000, 750));
    Fingers({0, 360}, {3000, 360}, false);
    // A distance of 3000 asks for 30, which is held at 24.
    EXPECT_FLOAT_EQ(m_zoom->scale, 24.0f);
    // Lifting one of the two fingers is enough to end the pinch.
    Input::TouchEnd(1);
    Frames(1);
    EXPECT_FALSE(m_zoom->isPinch);
    EXPECT_TRUE(m_zoom->settling());
    Frames(4);  // 0.2 s of 0.05 s frames
    EXPECT_NEAR(m_zoom->scale, 20.0f, 1e-4f);
    EXPECT_FALSE(m_zoom->settling());
    // The scale must rest at the limit after settling and not move on.
    Frames(2);
    EXPECT_NEAR(m_zoom->scale, 20.0f, 1e-4f);
}

// The scale is a ratio to the starting distance, which must not be 0. The pinch therefore starts
// with the first frame in which the fingers are apart, here by 100 pixels, and 50 then gives 0.5.
TEST_F(PinchZoomTest, FingersOnOnePointStartNoPinchUntilTheyPart) {
    Fingers({500, 360}, {500, 360}, true);
    EXPECT_FALSE(m_zoom->isPinch);
    EXPECT_EQ(m_zoom->scale, 1.0f);
    Fingers({500, 360}, {600, 360}, false);
    EXPECT_TRUE(m_zoom->isPinch);
    Fingers({500, 360}, {550, 360}, false);
    EXPECT_FLOAT_EQ(m_zoom->scale, 0.5f);
    EXPECT_TRUE(std::isfinite(m_zoom->center.x));
}

TEST_F(PinchZoomTest, NoSettleTimeReturnsAtOnceAndEnablingResetsTheScale) {
    m_zoom->TweenSecond = 0.0f;
    Fingers({500, 360}, {600, 360}, true);
    Fingers({500, 360}, {520, 360}, false);
    // 20 / 100 asks for 0.2, which is held at 0.4. With no settle time the lift sets 0.5, the
    // lower resting limit, within one frame.
    EXPECT_FLOAT_EQ(m_zoom->scale, 0.4f);
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_EQ(m_zoom->scale, 0.5f);
    m_zoom->SetEnabled(false);
    m_zoom->SetEnabled(true);
    EXPECT_EQ(m_zoom->scale, 1.0f);
    // The content is back at the map's own size.
    EXPECT_EQ(m_content->size(), glm::vec2(400, 300));
    // Limits set the wrong way round hold the scale at the lower one.
    m_zoom->minScaleRange = 3.0f;
    m_zoom->maxScaleRange = 1.0f;
    m_zoom->minScale = 3.0f;
    m_zoom->maxScale = 1.0f;
    Fingers({500, 360}, {600, 360}, true);
    Fingers({500, 360}, {900, 360}, false);
    // The fingers ask for 400 / 100 = 4. With a minimum of 3 and a maximum of 1 the result is 3,
    // and it stays so after the lift.
    EXPECT_EQ(m_zoom->scale, 3.0f);
    Input::TouchEnd(0);
    Input::TouchEnd(1);
    Frames(1);
    EXPECT_EQ(m_zoom->scale, 3.0f);
}

class ScrollRectEdgeTest : public widgettest::WidgetTest {};

TEST_F(ScrollRectEdgeTest, TheHintShowsBetweenTheEndsAwayFromItsOwn) {
    engine::ScrollRect* scroll = MakeScrollView({300, 300}, {100, 100});
    engine::RectTransform* hint =
        engine::RectTransform::Create("Hint", engine::RectTransform::Of(scroll->gameObject()));
    auto* edge = hint->gameObject()->AddComponent<ScrollRectEdge>();
    struct Case {
        ScrollRectEdge::Direction direction;
        glm::vec2 position;
        bool shown;
    };
    using D = ScrollRectEdge::Direction;
    // Left and right look at x, up and down at y. In these cases an end, 0 or 1, hides the hint
    // and a position between them shows it; -0.2, scrolled past the end, shows it too.
    const Case cases[] = {
        {D::eRight, {0, 0}, false},    {D::eRight, {1, 0}, false},  {D::eRight, {0.5f, 0}, true},
        {D::eRight, {-0.2f, 0}, true}, {D::eLeft, {1, 0}, false},   {D::eLeft, {0, 0}, false},
        {D::eLeft, {0.5f, 0}, true},   {D::eUp, {0, 0}, false},     {D::eUp, {0, 0.5f}, true},
        {D::eDown, {0, 1}, false},     {D::eDown, {0, 0.5f}, true},
    };
    for (const Case& c : cases) {
        // Packs the case into one number for the failure message: direction 2 at x = 0.5 reads
        // 205.
        SCOPED_TRACE(static_cast<int>(c.direction) * 100 + c.position.x * 10 + c.position.y);
        edge->direction = c.direction;
        // Invokes the event directly, so the position need not be one the view could be scrolled
        // to.
        scroll->onValueChanged().Invoke(c.position);
        EXPECT_EQ(edge->isEdge(), c.shown);
        // The first cases switch the hint off and the third on again, so it must keep hearing the
        // scroll view while its own object is inactive.
        EXPECT_EQ(hint->gameObject()->activeSelf(), c.shown);
    }
}

TEST_F(ScrollRectEdgeTest, WithoutAScrollViewItSaysSo) {
    // No frame runs before the log is read, so the error must come as the component is added.
    MakeControl("Lonely", {0, 0})->AddComponent<ScrollRectEdge>();
    const auto& lines = m_log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.type == engine::LogType::Error &&
               line.message.starts_with("[ScrollRectEdge] need scroll rect.");
    }));
}

class RectSizeFitterTest : public widgettest::WidgetTest {};

TEST_F(RectSizeFitterTest, TheNodeTakesItsChildrensBoundsOnTheFittedAxes) {
    engine::RectTransform* node = engine::RectTransform::Create("Node", m_root);
    node->SetSizeDelta({10, 10});
    engine::RectTransform* a = engine::RectTransform::Create("A", node);
    // A covers -100 to 0 in x and B 70 to 130, so together they are 230 wide; the gap between them
    // counts.
    a->SetSizeDelta({100, 40});
    a->SetAnchoredPosition({-50, 0});
    engine::RectTransform* b = engine::RectTransform::Create("B", node);
    b->SetSizeDelta({60, 80});
    b->SetAnchoredPosition({100, 0});
    auto* element = node->gameObject()->AddComponent<engine::LayoutElement>();
    auto* fitter = node->gameObject()->AddComponent<RectSizeFitter>();
    fitter->vertical = false;
    // Only the horizontal extra has an effect, since the vertical axis is off and the height stays
    // 10.
    fitter->Fitter(4, 4);
    EXPECT_EQ(node->size(), glm::vec2(234, 10));  // from -100 to 130, plus 4
    EXPECT_EQ(element->preferredWidth(), 234);
    EXPECT_EQ(element->preferredHeight(), -1) << "not a fitted axis";
    fitter->vertical = true;
    // The layout pass fits without the extra 4, so the width returns to 230; the height becomes
    // B's 80, which also covers A's 40.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(node);
    EXPECT_EQ(node->size(), glm::vec2(230, 80));
}

class UISliderTest : public widgettest::WidgetTest {};

TEST_F(UISliderTest, APressLeavesTheValueAndADragReportsItself) {
    engine::GameObject* go = MakeControl("Slider", {100, 100});
    // The control grows from its lower-left corner, so the slider covers 100 to 500 in x and each
    // 4 pixels are 0.01 of the value.
    engine::RectTransform::Of(go)->SetSizeDelta({400, 40});
    auto* slider = go->AddComponent<UISlider>();
    slider->SetFillRect(engine::RectTransform::Create("Fill", engine::RectTransform::Of(go)));
    int drags = 0;
    slider->onDrag = [&drags] { ++drags; };
    Input::TouchBegin(0, {400, 120});
    Frames(1);
    // The press is at three quarters of the width, so a slider that jumped to the finger would
    // read 0.75 here.
    EXPECT_EQ(slider->value(), 0.0f);
    Input::TouchMove(0, {420, 120});
    Frames(1);
    // (420 - 100) / 400 = 0.8: the drag takes the finger's position, not the 20 pixels it moved.
    EXPECT_NEAR(slider->value(), 0.8f, 1e-4f);
    // The first drag may report more than once, so its count is kept and only the increase is
    // checked exactly.
    const int afterFirst = drags;
    EXPECT_GE(afterFirst, 1);
    Input::TouchMove(0, {500, 120});
    Frames(1);
    Input::TouchEnd(0);
    Frames(1);
    EXPECT_EQ(slider->value(), 1.0f);
    // One more move gives one more report, and the release adds none.
    EXPECT_EQ(drags, afterFirst + 1);
}

}  // namespace
