/*
 * Drives scale and alpha tweens frame by frame and checks their progress, their end and the values
 * they write to the object. The expected numbers rest on a frame of 0.1 seconds, so a one-second
 * tween gains 0.1 of its factor a frame. The factor is the linear progress; the easing curve is
 * applied on top of it when a value is written. Begin starts a tween, and a finishing tween
 * disables itself and tells its listeners.
 */
#include <gmock/gmock.h>

#include "engine/loop/Time.h"
#include "engine/resources/Template.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/tween/Easing.h"
#include "engine/ui/tween/TweenAlpha.h"
#include "engine/ui/tween/TweenScale.h"

#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

using UiTweenTest = UiTest;

TEST_F(UiTweenTest, EasingCurvesEndWhereTheyShould) {
    struct Case {
        Ease ease;
        float half;  // at t = 0.5, from 0 to 1
    };
    // An Out curve mirrors its In curve, so the two halves add up to 1: 0.25 and 0.75 for the
    // quadratic pair. The InOut curves cross the middle at 0.5. The Back and Elastic pairs leave
    // the range from 0 to 1, as with -0.0876975 and 1.0876975.
    const Case cases[] = {
        {Ease::Linear, 0.5f},       {Ease::InQuad, 0.25f},         {Ease::OutQuad, 0.75f},
        {Ease::InOutQuad, 0.5f},    {Ease::InCubic, 0.125f},       {Ease::OutCubic, 0.875f},
        {Ease::InOutCubic, 0.5f},   {Ease::InQuart, 0.0625f},      {Ease::OutQuart, 0.9375f},
        {Ease::InOutQuart, 0.5f},   {Ease::InQuint, 0.03125f},     {Ease::OutQuint, 0.96875f},
        {Ease::InOutQuint, 0.5f},   {Ease::InSine, 0.29289f},      {Ease::OutSine, 0.70711f},
        {Ease::InOutSine, 0.5f},    {Ease::InExpo, 0.03125f},      {Ease::OutExpo, 0.96875f},
        {Ease::InOutExpo, 0.5f},    {Ease::InCirc, 0.13397f},      {Ease::OutCirc, 0.86603f},
        {Ease::InOutCirc, 0.5f},    {Ease::InBounce, 0.234375f},   {Ease::OutBounce, 0.765625f},
        {Ease::InOutBounce, 0.5f},  {Ease::InBack, -0.0876975f},   {Ease::OutBack, 1.0876975f},
        {Ease::InOutBack, 0.5f},    {Ease::InElastic, -0.015625f}, {Ease::OutElastic, 1.015625f},
        {Ease::InOutElastic, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(Easing::Evaluate(c.ease, 10, 20, 0), 10, 1e-4f);
        EXPECT_NEAR(Easing::Evaluate(c.ease, 10, 20, 1), 20, 1e-4f);
        EXPECT_NEAR(Easing::Evaluate(c.ease, 0.5f), c.half, 1e-4f);
        // The four-argument form maps the curve onto a range: InQuad from 10 to 20 gives 10 + 10 ×
        // 0.25 = 12.5 halfway.
        EXPECT_NEAR(Easing::Evaluate(c.ease, 10, 20, 0.5f), 10 + 10 * c.half, 1e-3f);
    }
    // Spring overshoots on the way and settles on the end; punch shakes and comes back.
    EXPECT_NEAR(Easing::Evaluate(Ease::Spring, 1), 1, 1e-5f);
    EXPECT_GT(Easing::Evaluate(Ease::Spring, 0.6f), 1.0f);
    // Punch ends on its start value 5, not on the target 6.
    EXPECT_EQ(Easing::Evaluate(Ease::Punch, 5, 6, 0), 5);
    EXPECT_EQ(Easing::Evaluate(Ease::Punch, 5, 6, 1), 5);
    EXPECT_GT(Easing::Evaluate(Ease::Punch, 5, 6, 0.05f), 5.5f);
    // None, and numbers outside the table, give 0.
    EXPECT_EQ(Easing::Evaluate(-1, 10, 20, 0.5f), 0);
    EXPECT_EQ(Easing::Evaluate(33, 10, 20, 0.5f), 0);
    // Templates give the easing by number, so the numbering has to stay as it is.
    EXPECT_EQ(Easing::Evaluate(27, 0, 1, 1), 1);  // 27 is ease-out-back
}

// The node has no parent and no canvas, and its scale starts at 1 on each axis.
GameObject* MakeNode() {
    RectTransform* rt = RectTransform::Create("Node");
    return rt->gameObject();
}

TEST_F(UiTweenTest, ScaleTweenRunsOnceOnTheClockAndFinishes) {
    GameObject* node = MakeNode();
    auto* tween = TweenScale::Begin(node, 1.0f, {3, 2, 1});
    EXPECT_EQ(node->transform()->localScale(), glm::vec3(1, 1, 1));  // from the current scale
    int finished = 0;
    tween->onFinished().AddListener([&] { ++finished; });
    // Five frames are half of the second: x goes from 1 to 2 on its way to 3, y from 1 to 1.5, and
    // z has nowhere to go.
    Frames(5);
    ExpectVec3Near(node->transform()->localScale(), {2, 1.5f, 1}, 1e-4f);
    Frames(4);
    // At 0.9 the tween still runs; the tenth frame reaches the end, disables it and fires the
    // event.
    EXPECT_TRUE(tween->enabled());
    Frames(1);
    ExpectVec3Near(node->transform()->localScale(), {3, 2, 1}, 1e-6f);
    EXPECT_FALSE(tween->enabled());
    EXPECT_EQ(finished, 1);
    // More frames must not fire the event again.
    Frames(3);
    EXPECT_EQ(finished, 1);
}

TEST_F(UiTweenTest, DelayAndEasing) {
    GameObject* node = MakeNode();
    auto* tween = TweenScale::Begin(node, 1.0f, {2, 2, 2});
    tween->SetDelay(0.3f);
    tween->SetMethod(Ease::InQuad);
    // Three frames use up the delay of 0.3 seconds and leave the factor at 0; the next two bring
    // it to 0.2.
    Frames(3);
    EXPECT_FLOAT_EQ(tween->tweenFactor(), 0.0f);
    Frames(2);
    EXPECT_NEAR(tween->tweenFactor(), 0.2f, 1e-5f);
    ExpectVec3Near(node->transform()->localScale(), glm::vec3(1.04f), 1e-4f);  // 0.2² of the way
}

TEST_F(UiTweenTest, IgnoringTimeScaleRunsWhileTheGameIsPaused) {
    GameObject* a = MakeNode();
    GameObject* b = MakeNode();
    auto* realTime = TweenScale::Begin(a, 1.0f, {2, 2, 2});
    auto* gameTime = TweenScale::Begin(b, 1.0f, {2, 2, 2});
    // Only this tween is switched to scaled time; the other shows that ignoring the time scale is
    // the default.
    gameTime->SetIgnoreTimeScale(false);
    Time::SetTimeScale(0);
    Frames(5);
    EXPECT_NEAR(realTime->tweenFactor(), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(gameTime->tweenFactor(), 0.0f);
    Time::SetTimeScale(2);
    // At scale 2 one frame counts as 0.2 seconds.
    Frames(1);
    EXPECT_NEAR(gameTime->tweenFactor(), 0.2f, 1e-5f);
}

TEST_F(UiTweenTest, LoopAndPingPongStyles) {
    struct Case {
        Tweener::Style style;
        int frames;
        float factor;
        bool forward;
    };
    // After 1.5 seconds a loop is halfway through its second run, while ping-pong has turned at 1
    // and is back at 0.5. After 2.3 seconds ping-pong has turned twice and moves forward again at
    // 0.3.
    const Case cases[] = {
        {Tweener::Style::Loop, 15, 0.5f, true},
        {Tweener::Style::Loop, 23, 0.3f, true},
        {Tweener::Style::PingPong, 15, 0.5f, false},
        {Tweener::Style::PingPong, 23, 0.3f, true},
    };
    for (const Case& c : cases) {
        GameObject* node = MakeNode();
        auto* tween = TweenScale::Begin(node, 1.0f, {2, 2, 2});
        tween->SetStyle(c.style);
        int finished = 0;
        tween->onFinished().AddListener([&] { ++finished; });
        Frames(c.frames);
        EXPECT_NEAR(tween->tweenFactor(), c.factor, 1e-4f) << c.frames;
        EXPECT_EQ(tween->isForward(), c.forward) << c.frames;
        EXPECT_TRUE(tween->enabled());
        // A repeating tween passes its ends without finishing.
        EXPECT_EQ(finished, 0);
        // The listener refers to a counter that ends with this round, so the node must be gone
        // before the next round runs frames.
        DestroyImmediate(node);
    }
}

TEST_F(UiTweenTest, PlayReverseToggleResetAndPause) {
    GameObject* node = MakeNode();
    auto* tween = TweenScale::Begin(node, 1.0f, {2, 2, 2});
    Frames(4);
    // Toggle turns the direction where the tween stands, without a jump: 0.4 falls to 0.2 in two
    // frames.
    tween->Toggle();  // back from 0.4
    EXPECT_FALSE(tween->isForward());
    Frames(2);
    EXPECT_NEAR(tween->tweenFactor(), 0.2f, 1e-5f);
    tween->SetEnabled(false);  // paused
    Frames(3);
    EXPECT_NEAR(tween->tweenFactor(), 0.2f, 1e-5f);
    int finished = 0;
    tween->onFinished().AddListener([&] { ++finished; });
    // PlayReverse also enables the paused tween again. From 0.2 it reaches 0 in two frames, and
    // arriving at the start counts as finishing too.
    tween->PlayReverse();
    Frames(2);
    EXPECT_EQ(finished, 1);
    ExpectVec3Near(node->transform()->localScale(), {1, 1, 1}, 1e-6f);

    tween->PlayForward();
    Frames(3);
    // The start value is written at once, with no frame in between.
    tween->ResetToBeginning();
    ExpectVec3Near(node->transform()->localScale(), {1, 1, 1}, 1e-6f);
    // Sample writes the value for a given factor directly: 1 + 0.75 × (2 - 1) = 1.75.
    tween->Sample(0.75f, false);
    ExpectVec3Near(node->transform()->localScale(), glm::vec3(1.75f), 1e-6f);
}

TEST_F(UiTweenTest, ZeroDurationEndsAtOnceWithoutFinishing) {
    GameObject* node = MakeNode();
    auto* first = TweenScale::Begin(node, 0.5f, {0, 1, 1});
    int finished = 0;
    first->onFinished().AddListener([&] { ++finished; });
    // With no duration, Begin writes the target itself and leaves the tween disabled, so no frame
    // is left in which it could finish.
    auto* tween = TweenScale::Begin(node, 0.0f, {1, 1, 1});  // the same component, reset
    EXPECT_EQ(tween, first);
    ExpectVec3Near(node->transform()->localScale(), {1, 1, 1}, 1e-6f);
    EXPECT_FALSE(tween->enabled());
    Frames(2);
    EXPECT_EQ(finished, 0);
}

TEST_F(UiTweenTest, FinishedListenerMayRestartTheTween) {
    GameObject* node = MakeNode();
    auto* tween = TweenScale::Begin(node, 0.5f, {2, 1, 1});
    int rounds = 0;
    // The event comes while the tween is ending. Disabling it after the listener has run would
    // undo the restart made here.
    tween->onFinished().AddListener([&] {
        ++rounds;
        tween->ResetToBeginning();
        tween->PlayForward();
    });
    // Rounds end on frames 5 and 10; the last two frames are 0.2 of 0.5 seconds, a factor of 0.4.
    Frames(12);
    EXPECT_EQ(rounds, 2);
    EXPECT_TRUE(tween->enabled());
    EXPECT_NEAR(tween->tweenFactor(), 0.4f, 1e-4f);
}

TEST_F(UiTweenTest, AlphaTweenTargetsTheGroupOrTheGraphic) {
    GameObject* panel = MakeNode();
    auto* group = panel->AddComponent<CanvasGroup>();
    panel->AddComponent<Image>();
    // The panel has both a group and an image: the group is faded and the image keeps its alpha.
    TweenAlpha::Begin(panel, 1.0f, 0.0f);
    Frames(5);
    EXPECT_NEAR(group->alpha(), 0.5f, 1e-4f);
    EXPECT_EQ(panel->GetComponent<Image>()->color().a, 1.0f);

    GameObject* icon = MakeNode();
    auto* image = icon->AddComponent<Image>();
    image->SetColor({1, 0, 0, 0.2f});
    // Without a group the image is faded, from its current 0.2 to 1, so halfway is 0.6. The other
    // colour channels are left alone.
    TweenAlpha::Begin(icon, 1.0f, 1.0f);
    Frames(5);
    EXPECT_NEAR(image->color().a, 0.6f, 1e-4f);
    EXPECT_EQ(image->color().r, 1.0f);
}

TEST_F(UiTweenTest, TemplateTweenPlaysWhenEnabled) {
    std::string error;
    // The tween is stored disabled, so the object can exist before its animation is wanted. Its
    // 0.2 seconds are two frames.
    auto t = Template::Parse(R"({"name": "Pop", "components": [
        {"type": "RectTransform"},
        {"type": "TweenScale", "enabled": false, "fields": {
          "from": [1, 0.3, 1], "to": [1, 1, 1], "duration": 0.2, "method": 27, "tweenGroup": 3}}]})",
                             "Pop", &error);
    ASSERT_NE(t, nullptr) << error;
    GameObject* pop = Instantiate(*t);
    auto* tween = pop->GetComponent<TweenScale>();
    ASSERT_NE(tween, nullptr);
    EXPECT_EQ(tween->tweenGroup(), 3);
    EXPECT_EQ(tween->method(), static_cast<int>(Ease::OutBack));
    Frames(2);
    EXPECT_FLOAT_EQ(tween->tweenFactor(), 0.0f);  // disabled: not playing
    tween->PlayForward();
    // PlayForward puts the start value in place before the next frame.
    ExpectVec3Near(pop->transform()->localScale(), {1, 0.3f, 1}, 1e-6f);
    Frames(1);
    // Halfway with ease-out-back: past the middle already.
    EXPECT_NEAR(pop->transform()->localScale().y, 0.3f + 0.7f * 1.0876975f, 1e-4f);
    Frames(1);
    ExpectVec3Near(pop->transform()->localScale(), {1, 1, 1}, 1e-6f);
    EXPECT_FALSE(tween->enabled());
}

}  // namespace
