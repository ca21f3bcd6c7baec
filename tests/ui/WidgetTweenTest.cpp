/*
 * Runs the curve, size and scale tweens on a simulated clock and checks their values, and checks
 * how clicks, toggles and scripts start them. The tests with durations begin a tween and step
 * frames, so progress follows from the frame count. The trigger tests attach PlayTween or
 * ToggleTween and check direction and enabled state on tweens of a matching group. Tweens of other
 * groups serve as controls that must stay untouched.
 */
#include <gmock/gmock.h>

#include "engine/scene/Lifecycle.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/tween/TweenScale.h"

#include "tests/support/ExpectNearVec.h"
#include "tests/ui/CanvasFixture.h"
#include "ui/widgets/PlayTween.h"
#include "ui/widgets/ToggleTween.h"
#include "ui/widgets/TweenBezier.h"
#include "ui/widgets/TweenRect.h"

namespace {

// The curve runs from the origin to (100, 0), and the two inner points pull it upwards.
const glm::vec3 kP0(0, 0, 0), kP1(0, 100, 0), kP2(100, 100, 0), kP3(100, 0, 0);

/// Frames of 0.1 s, so a 1 s tween moves a tenth of its way per frame.
class WidgetTweenTest : public canvastest::CanvasTest {
protected:
    WidgetTweenTest() { m_runtime.simulatedClock()->SetFrameStep(0.1); }

    /// A node with a linear scale tween of that group, stopped.
    engine::TweenScale* ScaleTween(engine::GameObject* go, int group) {
        auto* tween = go->AddComponent<engine::TweenScale>();
        tween->SetTweenGroup(group);
        tween->SetDuration(1.0f);
        tween->from = glm::vec3(1);
        tween->to = glm::vec3(2);
        // Disabled after setup, so a tween found enabled later must have been started by what the
        // test does.
        tween->SetEnabled(false);
        return tween;
    }
};

TEST_F(WidgetTweenTest, BezierFollowsTheCubicCurveFrameByFrame) {
    // At 0.5 the points weigh 1/8, 3/8, 3/8 and 1/8: x is 37.5 + 12.5 = 50 and y is 37.5 + 37.5 =
    // 75.
    EXPECT_EQ(TweenBezier::Point(kP0, kP1, kP2, kP3, 0.5f), glm::vec3(50, 75, 0));
    engine::GameObject* ui = MakeControl("Icon", {0, 0});
    auto* tween = TweenBezier::Begin(ui, kP0, kP1, kP2, kP3, 1.0f, 0.0f);
    ASSERT_NE(tween, nullptr);
    auto* rect = engine::RectTransform::Of(ui);
    // With no delay the first frame already moves the tween, so frame 3 stands at 0.3. After the
    // tenth frame it has reached its end and disabled itself.
    for (int frame = 1; frame <= 10; ++frame) {
        Frames(1);
        const float t = frame / 10.0f;
        SCOPED_TRACE(frame);
        EXPECT_NEAR(tween->tValue(), t, 1e-4f);
        testsupport::ExpectNear(rect->anchoredPosition3D(),
                                TweenBezier::Point(kP0, kP1, kP2, kP3, t), 1e-2f);
    }
    EXPECT_FALSE(tween->enabled());
}

TEST_F(WidgetTweenTest, BezierRangeIsKeptWithinTheCurveAndPlainNodesMoveLocally) {
    // This object has no RectTransform, so the tween writes the local position instead of the
    // anchored one.
    engine::GameObject* node = engine::GameObject::Create("World");
    auto* tween = TweenBezier::Begin(node, kP0, kP1, kP2, kP3, 1.0f, 0.0f);
    tween->from = 0.5f;
    tween->to = 2.0f;  // past the curve's end: held at p3
    // Progress 0 maps to from, so the tween starts at the curve's middle, (50, 75, 0).
    tween->Sample(0.0f, false);
    testsupport::ExpectNear(node->transform()->localPosition(), glm::vec3(50, 75, 0), 1e-4f);
    // Progress 1 maps to 2, which is limited to 1, so both the value and the position stop at the
    // end point.
    tween->Sample(1.0f, true);
    EXPECT_EQ(tween->tValue(), 1.0f);
    testsupport::ExpectNear(node->transform()->localPosition(), kP3, 1e-4f);
}

TEST_F(WidgetTweenTest, ZeroOrNegativeDurationsLandAtTheEndAtOnce) {
    for (float duration : {0.0f, -1.0f}) {
        SCOPED_TRACE(duration);
        engine::GameObject* ui = MakeControl("Icon", {0, 0});
        // No frame runs here: Begin itself applies the end value and leaves the tween disabled
        // when the duration is zero or negative.
        auto* bezier = TweenBezier::Begin(ui, kP0, kP1, kP2, kP3, duration, 0.0f);
        testsupport::ExpectNear(engine::RectTransform::Of(ui)->anchoredPosition3D(), kP3, 1e-4f);
        EXPECT_FALSE(bezier->enabled());
        auto* rect =
            TweenRect::Begin(engine::RectTransform::Of(ui), {100, 50}, {300, 50}, duration, 0.0f);
        EXPECT_EQ(engine::RectTransform::Of(ui)->size(), glm::vec2(300, 50));
        EXPECT_FALSE(rect->enabled());
    }
    // Without a target there is nothing to attach a tween to, and Begin returns null.
    EXPECT_EQ(TweenBezier::Begin(nullptr, kP0, kP1, kP2, kP3, 1, 0), nullptr);
    EXPECT_EQ(TweenRect::Begin(nullptr, {}, {}, 1, 0), nullptr);
}

TEST_F(WidgetTweenTest, RectTweenSizesTheNodeFromItsStart) {
    engine::RectTransform* node = engine::RectTransform::Create("Panel", m_root);
    auto* tween = TweenRect::Begin(node, {100, 50}, {300, 50}, 1.0f, 0.0f);
    // Begin applies the start size at once, before any frame has passed.
    EXPECT_EQ(node->size(), glm::vec2(100, 50));
    Frames(5);
    EXPECT_LT(glm::distance(node->size(), glm::vec2(200, 50)), 1e-3f);
    EXPECT_LT(glm::distance(tween->value(), glm::vec2(200, 50)), 1e-3f);
    // Halfway through, the current 200 × 50 becomes the new end. Jumping to the start and then to
    // the end therefore gives 200 × 50 and not the original 300 × 50.
    tween->SetEndToCurrentValue();
    tween->SetCurrentValueToStart();
    EXPECT_EQ(node->size(), glm::vec2(100, 50));
    tween->SetCurrentValueToEnd();
    EXPECT_LT(glm::distance(node->size(), glm::vec2(200, 50)), 1e-3f);
}

TEST_F(WidgetTweenTest, RectTweenWaitsOutItsDelay) {
    engine::RectTransform* node = engine::RectTransform::Create("Panel", m_root);
    TweenRect::Begin(node, {0, 0}, {100, 100}, 1.0f, 0.5f);
    // Five frames of 0.1 s use up the delay with the size still at its start. The next five cover
    // half of the one-second duration, hence 50 × 50.
    Frames(5);
    EXPECT_EQ(node->size(), glm::vec2(0, 0));
    Frames(5);
    EXPECT_LT(glm::distance(node->size(), glm::vec2(50, 50)), 1e-3f);
}

TEST_F(WidgetTweenTest, PlayTweenTogglesItsGroupOnEveryClickAndLeavesOthers) {
    engine::GameObject* button = MakeControl("Button", {100, 100});
    engine::GameObject* panel = MakeControl("Panel", {600, 100});
    engine::TweenScale* mine = ScaleTween(panel, 1);
    engine::GameObject* child =
        engine::RectTransform::Create("Child", engine::RectTransform::Of(panel))->gameObject();
    engine::TweenScale* nested = ScaleTween(child, 1);
    child->SetActive(false);  // inactive tweens are found too
    engine::GameObject* other = engine::RectTransform::Create("Other", m_root)->gameObject();
    engine::TweenScale* theirs = ScaleTween(other, 2);
    auto* play = button->AddComponent<PlayTween>();
    // The search starts at the canvas root, so it reaches the panel, its inactive child and the
    // foreign tween. The group number alone decides which of them play.
    play->target = m_root->transform();
    play->group = 1;
    play->playDirection = UITweenDirection::Toggle;

    // A fresh tween counts as forward, so the first toggle plays it in reverse and later clicks
    // alternate.
    const bool expected[] = {false, true, false};
    for (bool forward : expected) {
        Tap({150, 150});
        EXPECT_EQ(mine->isForward(), forward);
        EXPECT_EQ(nested->isForward(), forward);
    }
    EXPECT_FALSE(theirs->enabled());
    EXPECT_TRUE(theirs->isForward());
}

TEST_F(WidgetTweenTest, PlayTweenTriggersAndDirections) {
    engine::GameObject* panel = MakeControl("Panel", {600, 100});
    engine::TweenScale* tween = ScaleTween(panel, 4);
    // Begin plays at once, so the tween is already enabled and running in reverse before any
    // trigger arrives.
    PlayTween* play = PlayTween::Begin(panel, UITweenDirection::Reverse, 4);
    EXPECT_TRUE(tween->enabled());
    EXPECT_FALSE(tween->isForward());
    // Changing the direction does not restart the tween; it takes effect with the next accepted
    // trigger, which by default is a click.
    play->playDirection = UITweenDirection::Forward;
    play->TriggerPlay(UITrigger::OnPointerDown);  // not its trigger
    EXPECT_FALSE(tween->isForward());
    play->TriggerPlay(UITrigger::OnPointerClick);
    EXPECT_TRUE(tween->isForward());
    // The direction given here wins over playDirection, which is still Forward.
    play->PlayDirection(false);
    EXPECT_FALSE(tween->isForward());
    EXPECT_EQ(PlayTween::Begin(nullptr, UITweenDirection::Forward, 0), nullptr);
}

TEST_F(WidgetTweenTest, ToggleTweenFollowsItsToggleFromTheStart) {
    engine::GameObject* go = MakeControl("Toggle", {100, 100});
    auto* toggle = go->AddComponent<engine::Toggle>();
    // Switched on before ToggleTween is added, so the forward play seen after one frame comes from
    // the initial state and not from a change.
    toggle->SetIsOn(true);
    engine::TweenScale* mine = ScaleTween(go, 3);
    engine::TweenScale* theirs = ScaleTween(
        engine::RectTransform::Create("Other", engine::RectTransform::Of(go))->gameObject(), 0);
    auto* tt = go->AddComponent<ToggleTween>();
    // The group is set before the first frame runs, because that frame already starts the matching
    // tweens.
    tt->group = 3;
    Frames(1);
    EXPECT_TRUE(mine->enabled());
    EXPECT_TRUE(mine->isForward());
    // Switching the toggle off plays its group in reverse. The child's tween belongs to group 0
    // and stays stopped.
    Tap({150, 150});
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(mine->isForward());
    EXPECT_FALSE(theirs->enabled());
}

TEST_F(WidgetTweenTest, ScriptsStartTheTweensAndTriggers) {
    engine::GameObject* icon = MakeControl("Icon", {0, 0});
    engine::GameObject* panel = MakeControl("Panel", {300, 0});
    engine::TweenScale* tween = ScaleTween(panel, 7);
    Expose("icon", icon);
    Expose("panel", panel);
    Expose("panelRect", engine::RectTransform::Of(panel));
    // Vectors are passed as plain Lua tables with x, y and z fields. Zero durations finish inside
    // Begin, so the chunk can read the end values 1 and 30 without a frame. The direction is given
    // as a number, and -1 plays in reverse.
    ASSERT_TRUE(Run(R"(
        local function v(x, y, z) return {x = x, y = y, z = z} end
        local t = TweenBezier.Begin(objects.icon, v(0, 0, 0), v(0, 100, 0), v(100, 100, 0),
                                    v(100, 0, 0), 0, 0)
        calls[#calls + 1] = tostring(t.tValue)
        local r = TweenRect.Begin(objects.panelRect, {x = 10, y = 20}, {x = 30, y = 40}, 0, 0)
        calls[#calls + 1] = tostring(r.value.x)
        PlayTween.Begin(objects.panel, -1, 7)
    )"));
    EXPECT_EQ(Calls(), "1,30");
    testsupport::ExpectNear(engine::RectTransform::Of(icon)->anchoredPosition3D(), kP3, 1e-4f);
    EXPECT_FALSE(tween->isForward());
}

}  // namespace
