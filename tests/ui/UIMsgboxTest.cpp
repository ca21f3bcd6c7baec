/*
 * Drives the message box window through its static request fields and its Show helpers, then
 * checks what reaches the window, the callback and the click signal. A test fills in a request,
 * either after ResetInput or through a helper such as ShowTip, and the UI manager shows the window
 * at once. Frames are then stepped by hand, so countdowns, waiting dots and the pop-in run at
 * known times. The request fields and the remembered choices outlive a single show, so a step that
 * must not inherit earlier values resets or clears them first.
 */
#include <any>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

#include "tests/ui/WindowFixture.h"

namespace {

using windowtest::WindowTest;
using Style = UIMsgbox::Style;

// One call of the recorded callback; param is -1 when the parameter held no int.
struct Answer {
    bool ok;
    int param;
};

class UIMsgboxTest : public WindowTest {
protected:
    // Gives null when the window does not exist or has another type. Some tests read the box after
    // it has closed, so they rely on Find still returning a hidden window; use Shown() to ask
    // whether it is on screen.
    static UIMsgbox* Box() { return dynamic_cast<UIMsgbox*>(UIManager::Find("UIMsgbox")); }
    static bool Shown() { return UIManager::IsShow("UIMsgbox"); }
    // A missing component counts as inactive, so EXPECT_FALSE(Active(...)) also passes when the
    // part is not there at all.
    static bool Active(const engine::Component* c) {
        return c != nullptr && c->gameObject()->activeSelf();
    }
    static glm::vec2 Position(const engine::Component* c) {
        return engine::RectTransform::Of(c->gameObject())->anchoredPosition();
    }

    /// A callback that records every answer with its parameter (an int).
    UIMsgbox::MsgboxCallback Recorder() {
        // The callback captures the fixture, so it must not be called after the test has ended.
        return [this](bool ok, const std::any& param) {
            // The pointer form of any_cast returns null on an empty or differently typed value
            // instead of throwing, which is what lets -1 stand for "no int".
            const int* value = std::any_cast<int>(&param);
            m_answers.push_back({ok, value != nullptr ? *value : -1});
        };
    }

    /// Shows a box of that style through the request fields, as the start-up sequence does.
    static void ShowStyle(Style style, float countdown = -1.0f) {
        // The reset has to come first: after the assignments it could wipe the style and countdown
        // just set.
        UIMsgbox::ResetInput();
        UIMsgbox::style() = style;
        UIMsgbox::countdown() = countdown;
        UIManager::ShowAsync<UIMsgbox>();
    }

    // Answers in the order they arrived. GoogleTest builds a new fixture for each test, so the
    // list starts empty.
    std::vector<Answer> m_answers;
};

TEST_F(UIMsgboxTest, TheBuiltInTemplatesCarryEveryPartTheWindowsLookUp) {
    for (const char* name :
         {"UIMsgbox", "UILoading", "UISmallLoading", "UISplash", "UIBlackFade"}) {
        SCOPED_TRACE(name);
        // Emptied for each window, so the check of the log lines below covers this window's
        // creation and not the one before.
        m_log.Clear();
        // Getting the finished signal back means the window was ready when the call returned. The
        // other tests depend on this when they read the box straight after ShowAsync.
        EXPECT_EQ(UIManager::ShowAsync(name), WaitForSignal::done());
        UIBase* window = UIManager::Find(name);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetType().name, std::string(name));
        EXPECT_NE(window->cacheCanvasGroup, nullptr);
        EXPECT_NE(window->cacheGraphicRaycaster, nullptr);
        // A warning or error logged while the window is set up, for example about a part it could
        // not find, fails the test with its own message.
        for (const auto& line : m_log.lines()) {
            EXPECT_EQ(line.type, engine::LogType::Info) << line.message;
        }
    }
    // Used without a null check: the loop above has already shown UILoading.
    UILoading* loading = UILoading::instance();
    for (const engine::Component* part : std::initializer_list<const engine::Component*>{
             loading->barMain(), loading->barSubCurrent(), loading->barSubTotal(),
             loading->textTip(), loading->textSubCurrent(), loading->textSubTotal(),
             loading->effectRun(), loading->groupMainRect()}) {
        EXPECT_NE(part, nullptr);
    }
    EXPECT_NE(loading->panelBarAnimation(), nullptr);
    EXPECT_NE(loading->barAnimation(), nullptr);
    EXPECT_NE(loading->groupSub(), nullptr);
}

TEST_F(UIMsgboxTest, ShowTipHasTheDefaultTitleAndOneCentredOKButton) {
    UIMsgbox::ShowTip("网络错误");
    ASSERT_TRUE(Shown());
    UIMsgbox* box = Box();
    EXPECT_EQ(box->textTitle()->text(), "提 示");
    EXPECT_EQ(box->textContent()->text(), "网络错误");
    EXPECT_EQ(box->textContent()->alignment(), engine::TextAnchor::MiddleCenter);
    EXPECT_EQ(box->textContent()->fontSize(), 24);
    EXPECT_TRUE(Active(box->buttonOK()));
    EXPECT_FALSE(Active(box->buttonCancel()));
    EXPECT_EQ(box->textOK()->text(), "确 定");
    // Centred means an x of 0; the template position of this button has another x, as the next
    // test asserts.
    EXPECT_EQ(Position(box->buttonOK()).x, 0.0f);
    EXPECT_EQ(box->layout()->padding().bottom, 120.0f);
    EXPECT_FALSE(Active(box->toggleNotShow()));
    EXPECT_EQ(box->mask()->alpha(), 1.0f);
    // Showing alone does not finish the signal; it stays open until the box is answered.
    EXPECT_FALSE(UIMsgbox::clickSignal()->isDone());
}

TEST_F(UIMsgboxTest, EachStylePlacesItsButtonsAndPadding) {
    // The template's own positions, as the box remembered them when it was created.
    ShowStyle(Style::ChooseOK);
    const glm::vec2 ok = Position(Box()->buttonOK());
    const glm::vec2 cancel = Position(Box()->buttonCancel());
    // If the template itself had x = 0, a centred button could not be told from one left in place,
    // and the cases below would prove nothing.
    ASSERT_NE(ok.x, 0.0f);
    ASSERT_NE(cancel.x, 0.0f);

    struct Case {
        Style style;
        bool okActive, cancelActive;
        // Compared only in the rows where the button is active; in the others the value has no
        // effect.
        glm::vec2 okAt, cancelAt;
        float bottom;
    };
    // The order matters, because the same box is shown again and again. TipOK moves the OK button
    // to {0, ok.y}, for instance, and ChooseOK two rows later must bring it back to ok.
    const Case cases[] = {
        {Style::Tip, false, false, ok, cancel, 65.0f},
        {Style::TipOK, true, false, {0.0f, ok.y}, cancel, 120.0f},
        {Style::TipCancel, false, true, ok, {0.0f, cancel.y}, 120.0f},
        {Style::ChooseOK, true, true, ok, cancel, 120.0f},
        {Style::ChooseCancel, true, true, ok, cancel, 120.0f},
        // Back from a centred style to the template positions.
        {Style::Tip, false, false, ok, cancel, 65.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UIMsgbox::StyleName(c.style));
        ShowStyle(c.style);
        UIMsgbox* box = Box();
        EXPECT_EQ(Active(box->buttonOK()), c.okActive);
        EXPECT_EQ(Active(box->buttonCancel()), c.cancelActive);
        if (c.okActive) {
            EXPECT_EQ(Position(box->buttonOK()), c.okAt);
        }
        if (c.cancelActive) {
            EXPECT_EQ(Position(box->buttonCancel()), c.cancelAt);
        }
        EXPECT_EQ(box->layout()->padding().bottom, c.bottom);
    }
}

TEST_F(UIMsgboxTest, RequestFieldsReachTheWindow) {
    // The values below differ from what a plain tip shows (title "提 示", OK text "确 定", size 24,
    // centred, mask alpha 1), so a field that failed to arrive would be noticed.
    UIMsgbox::ResetInput();
    UIMsgbox::style() = Style::ChooseOK;
    UIMsgbox::strContent() = "x";
    UIMsgbox::strBtnOK() = "继续";
    UIMsgbox::strBtnCancel() = "退出";
    UIMsgbox::strTitle() = "流量";
    UIMsgbox::contentLeft() = true;
    UIMsgbox::contentFontSize() = 30;
    // Together with maskClickIgnore this leaves a mask that is fully transparent and lets clicks
    // through.
    UIMsgbox::showMask() = false;
    UIMsgbox::maskClickIgnore() = true;
    UIManager::ShowAsync<UIMsgbox>();
    UIMsgbox* box = Box();
    EXPECT_EQ(box->textOK()->text(), "继续");
    EXPECT_EQ(box->textCancel()->text(), "退出");
    EXPECT_EQ(box->textTitle()->text(), "流量");
    EXPECT_EQ(box->textContent()->alignment(), engine::TextAnchor::MiddleLeft);
    EXPECT_EQ(box->textContent()->fontSize(), 30);
    EXPECT_EQ(box->mask()->alpha(), 0.0f);
    EXPECT_FALSE(box->mask()->blocksRaycasts());
    EXPECT_FALSE(box->mask()->interactable());

    // The mask's own control is inert until maskClickClose; then it cancels.
    engine::Button* maskButton = box->mask()->gameObject()->GetComponent<engine::Button>();
    ASSERT_NE(maskButton, nullptr);
    // Press is called on the button directly, without a raycast, so the box staying open shows
    // that the mask's button itself refuses the press.
    maskButton->Press();
    EXPECT_TRUE(Shown());
    // There is no reset here: the rest of the request stands, and showing again applies the
    // changed field to the box that is already open.
    UIMsgbox::maskClickClose() = true;
    UIManager::ShowAsync<UIMsgbox>();
    EXPECT_TRUE(box->mask()->interactable());
    maskButton->Press();
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(UIMsgbox::clickRet());
}

TEST_F(UIMsgboxTest, ChooseCountDownCountsOnTheCancelButtonAndCancelsByItself) {
    UIMsgbox::ShowChooseCountDown("继续下载？", Recorder(), 42, 5.0f);
    // Read before the first frame, so the list begins with the label as it was when the box
    // opened.
    std::vector<std::string> texts{Box()->textCancel()->text()};
    int pressedAt = -1;
    // Allows one second more than the countdown. If the box never closes, pressedAt stays -1 and
    // the EXPECT_NEAR below fails instead of the loop running on.
    for (int frame = 1; frame <= 6 * kFps && pressedAt < 0; ++frame) {
        Frames(1);
        if (!Shown()) {
            pressedAt = frame;
        } else if (Box()->textCancel()->text() != texts.back()) {
            texts.push_back(Box()->textCancel()->text());
        }
    }
    // The count goes from 5 to 1 and shows no 0: the press comes at the moment the 0 would be due.
    EXPECT_THAT(texts,
                testing::ElementsAre("取 消(5)", "取 消(4)", "取 消(3)", "取 消(2)", "取 消(1)"));
    EXPECT_EQ(Box()->textOK()->text(), "确 定") << "the other button does not count";
    // Five seconds of frames, with one frame of slack either way.
    EXPECT_NEAR(pressedAt, 5 * kFps, 1);
    EXPECT_FALSE(UIMsgbox::clickRet());
    EXPECT_TRUE(UIMsgbox::clickSignal()->isDone());
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_FALSE(m_answers[0].ok);
    EXPECT_EQ(m_answers[0].param, 42);
    // Two more seconds on a closed box show that an expired countdown does not answer again.
    Seconds(2);
    EXPECT_EQ(m_answers.size(), 1u) << "called once";
}

// This style has no visible button to carry the number, so it goes into the content in place of
// {0}. Running out counts as OK here, while the choose countdown above ends in a cancel.
TEST_F(UIMsgboxTest, TipCountDownCountsInTheContentThenPressesOK) {
    UIMsgbox::ResetInput();
    UIMsgbox::style() = Style::Tip;
    // With the placeholder as the whole content, the recorded texts are the bare numbers.
    UIMsgbox::strContent() = "{0}";
    UIMsgbox::countdown() = 3.0f;
    UIMsgbox::callbackFun() = Recorder();
    UIManager::ShowAsync<UIMsgbox>();
    EXPECT_FALSE(Active(Box()->buttonOK()));
    EXPECT_FALSE(Active(Box()->buttonCancel()));
    std::vector<std::string> shown{Box()->textContent()->text()};
    while (Shown() && shown.size() < 10) {
        Frames(1);
        // Shown() is asked again because the frame just stepped may have closed the box, and its
        // last text should not be recorded as a new one.
        if (Shown() && Box()->textContent()->text() != shown.back()) {
            shown.push_back(Box()->textContent()->text());
        }
    }
    EXPECT_THAT(shown, testing::ElementsAre("3", "2", "1"));
    EXPECT_TRUE(UIMsgbox::clickRet());
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_TRUE(m_answers[0].ok);
}

TEST_F(UIMsgboxTest, OnlyTheFirstArgumentOfAContentIsFilled) {
    // Server texts may carry braces of their own: they are shown, never a format error.
    UIMsgbox::ResetInput();
    UIMsgbox::style() = Style::Tip;
    // With two seconds left both {0} become 2, while {player}, {1} and the unclosed brace at the
    // end pass through unchanged.
    UIMsgbox::strContent() = "{player} 还有 {0} 秒 {1} {0}{";
    UIMsgbox::countdown() = 2.0f;
    UIManager::ShowAsync<UIMsgbox>();
    EXPECT_EQ(Box()->textContent()->text(), "{player} 还有 2 秒 {1} 2{");

    UIMsgbox::ShowTip("{0} {x}");
    EXPECT_EQ(Box()->textContent()->text(), "{0} {x}") << "no countdown, nothing filled";
    // Emptied so that the count below covers just the next second, in which the box updates with
    // braces in its content.
    m_log.Clear();
    Seconds(1);
    EXPECT_EQ(m_log.Count(engine::LogType::Error) + m_log.Count(engine::LogType::Exception), 0u);
}

TEST_F(UIMsgboxTest, WaitingTextsGetDotsTwiceASecond) {
    UIMsgbox::ShowTip("连接中...");
    std::vector<std::string> seen;
    // Samples the text after each frame and keeps it only when it changed, so two seconds of
    // frames shrink to a handful of entries.
    for (int frame = 0; frame < 2 * kFps; ++frame) {
        Frames(1);
        const std::string& text = Box()->textContent()->text();
        if (seen.empty() || seen.back() != text) {
            seen.push_back(text);
        }
    }
    // Every form is three characters wide; the text changes every half second.
    ASSERT_GE(seen.size(), 4u);
    // Compared as whole strings, so the trailing spaces that pad the shorter forms count.
    const std::vector<std::string> forms = {"连接中.  ", "连接中.. ", "连接中..."};
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_THAT(forms, testing::Contains(seen[i]));
        EXPECT_NE(seen[i], seen[i - 1]);
    }
    // Two seconds hold four half-second steps: at most four changes, plus the text seen first,
    // make five.
    EXPECT_LE(seen.size(), 5u);

    // A Tip countdown owns the content: no dots while it runs.
    UIMsgbox::ResetInput();
    UIMsgbox::style() = Style::Tip;
    UIMsgbox::strContent() = "等待 {0}...";
    UIMsgbox::countdown() = 10.0f;
    UIManager::ShowAsync<UIMsgbox>();
    for (int frame = 0; frame < 2 * kFps; ++frame) {
        Frames(1);
        // The pattern has to match the whole text, so a padded form such as "等待 9.  " would fail.
        // The count falls from 10 to one digit in this time, hence one or more digits.
        EXPECT_THAT(Box()->textContent()->text(), testing::MatchesRegex("等待 [0-9]+\\.\\.\\."));
    }
}

// Hidden here means an alpha of 0 and a raycaster switched off; to the UI manager the box is still
// shown. Its countdown of 2 s runs out during the 3 s of loading, but the answer is held back
// until the loading window has gone.
TEST_F(UIMsgboxTest, HiddenWhileLoadingAndTheCountdownFiresAfterwards) {
    UIManager::ShowAsync<UILoading>();
    // The rest of the test means nothing unless the loading window is really up.
    ASSERT_TRUE(UILoading::IsShowStatic());
    UIMsgbox::ShowChooseCountDown("重试？", Recorder(), 7, 2.0f);
    UIMsgbox* box = Box();
    EXPECT_EQ(box->cacheCanvasGroup->alpha(), 0.0f) << "invisible from the first frame";
    EXPECT_FALSE(box->cacheGraphicRaycaster->enabled()) << "and takes no input";
    Seconds(3);
    EXPECT_TRUE(Shown()) << "the countdown does not fire while loading";
    EXPECT_TRUE(m_answers.empty());

    UIManager::Hide("UILoading");
    Frames(1);
    EXPECT_FALSE(Shown()) << "expired while loading: fires on the first frame after";
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_FALSE(m_answers[0].ok);
    EXPECT_EQ(m_answers[0].param, 7);
}

TEST_F(UIMsgboxTest, VisibleAgainOnTheFirstFrameAfterLoadingUnlessAskedOtherwise) {
    UIManager::ShowAsync<UILoading>();
    UIMsgbox::ShowTip("a");
    // The pointer is kept for both halves of the test, which works because a later show reuses the
    // same window object.
    UIMsgbox* box = Box();
    // The frames show that the box's own update does not make it visible while loading still runs.
    Frames(2);
    EXPECT_EQ(box->cacheCanvasGroup->alpha(), 0.0f);
    UIManager::Hide("UILoading");
    Frames(1);
    EXPECT_EQ(box->cacheCanvasGroup->alpha(), 1.0f);
    EXPECT_TRUE(box->cacheGraphicRaycaster->enabled());

    UIManager::ShowAsync<UILoading>();
    UIMsgbox::ResetInput();
    UIMsgbox::style() = Style::TipOK;
    // Set after the reset, like the style, so that the reset cannot undo it.
    UIMsgbox::hideWhenLoading() = false;
    UIManager::ShowAsync<UIMsgbox>();
    Frames(1);
    EXPECT_EQ(box->cacheCanvasGroup->alpha(), 1.0f);
    EXPECT_TRUE(box->cacheGraphicRaycaster->enabled());
}

TEST_F(UIMsgboxTest, NotAgainChoicesSkipTheBoxUntilCleared) {
    UIMsgbox::ShowChooseWithNotShow("用流量下载？", Recorder(), 1, "提 示", "mobile");
    ASSERT_TRUE(Shown());
    EXPECT_TRUE(Active(Box()->toggleNotShow()));
    EXPECT_FALSE(Box()->toggleNotShow()->isOn());
    // The toggle goes on before the press, because the press is what stores the choice.
    Box()->toggleNotShow()->SetIsOn(true);
    Box()->buttonOK()->Press();
    EXPECT_FALSE(UIMsgbox::IsNeedShow("mobile"));

    // Remembered: no box, the callback at once, and the signal is not left waiting.
    m_answers.clear();
    // The arguments are content, callback, parameter, title and the key under which the choice is
    // remembered. The new parameter 2 tells this answer from the first one.
    UIMsgbox::ShowChooseWithNotShow("用流量下载？", Recorder(), 2, "提 示", "mobile");
    EXPECT_FALSE(Shown());
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_TRUE(m_answers[0].ok);
    EXPECT_EQ(m_answers[0].param, 2);
    EXPECT_TRUE(UIMsgbox::clickSignal()->isDone());
    // A skipped box answers as if OK had been pressed, so code that waits on the signal and then
    // reads clickRet goes on normally.
    EXPECT_TRUE(UIMsgbox::clickRet());

    UIMsgbox::Clear();
    EXPECT_TRUE(UIMsgbox::IsNeedShow("mobile"));
    UIMsgbox::ShowChooseWithNotShow("用流量下载？", Recorder(), 3, "提 示", "mobile");
    EXPECT_TRUE(Shown());
    // The finished signal of the skipped request is not reused: a box that really opens starts
    // with an open one.
    EXPECT_FALSE(UIMsgbox::clickSignal()->isDone());
}

TEST_F(UIMsgboxTest, ARememberedChoiceLeavesTheBoxOnScreenAsItIs) {
    // Plants the remembered choice directly, without going through a box and its toggle.
    UIMsgbox::dictNotShow()["mobile"] = true;
    // An error box that quits by itself after its countdown.
    UIMsgbox::ShowTipCountDown("网络错误", Recorder(), 1, 2.0f);
    ASSERT_TRUE(Shown());
    // Starts the countdown running before the skipped request arrives.
    Frames(1);

    std::vector<Answer> skipped;
    // The lambda holds a local by reference, which works because the skipped request calls it
    // before returning. The by-value any_cast would throw if the parameter were not an int.
    UIMsgbox::ShowChooseWithNotShow(
        "用流量下载？",
        [&](bool ok, const std::any& param) {
            skipped.push_back({ok, std::any_cast<int>(param)});
        },
        2, "提 示", "mobile");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_TRUE(skipped[0].ok);
    EXPECT_EQ(skipped[0].param, 2);
    EXPECT_EQ(Box()->textContent()->text(), "网络错误");
    // The request fields are shared, so the skipped request must leave them alone too, not just
    // the text on screen.
    EXPECT_EQ(UIMsgbox::strContent(), "网络错误");
    // Still exactly 2 although a frame has passed: the field keeps the requested length, not the
    // time left.
    EXPECT_EQ(UIMsgbox::countdown(), 2.0f);
    EXPECT_FALSE(UIMsgbox::clickSignal()->isDone()) << "the box on screen still waits";

    // With the frame stepped earlier this goes just past the 2 s countdown.
    Seconds(2);
    EXPECT_FALSE(Shown()) << "its countdown still runs";
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_TRUE(m_answers[0].ok);
    EXPECT_EQ(m_answers[0].param, 1);
}

TEST_F(UIMsgboxTest, TheChoiceIsRememberedOnTheChosenButtonOnly) {
    struct Case {
        bool withNotShowCancel;
        bool pressOK;
        bool toggleOn;
        bool remembered;
    };
    // With withNotShowCancel off the OK button stores the choice, with it on the cancel button
    // does. In the last row it is on but OK is pressed, so nothing is remembered even though the
    // toggle is on.
    const Case cases[] = {
        {false, true, true, true}, {false, false, true, false}, {false, true, false, false},
        {true, false, true, true}, {true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "onCancel=" << c.withNotShowCancel << " ok=" << c.pressOK
                                        << " on=" << c.toggleOn);
        // The first row remembers "key"; without clearing, the second row's request would be
        // skipped and no box would open.
        UIMsgbox::Clear();
        // The callback and its parameter are left empty, so the press below must also work with
        // nobody to call.
        UIMsgbox::ShowChooseWithNotShow("q", {}, {}, "t", "key");
        // Set once the box is already open, so it takes effect when the button is pressed and not
        // when the box is shown.
        UIMsgbox::withNotShowCancel() = c.withNotShowCancel;
        Box()->toggleNotShow()->SetIsOn(c.toggleOn);
        (c.pressOK ? Box()->buttonOK() : Box()->buttonCancel())->Press();
        EXPECT_EQ(!UIMsgbox::IsNeedShow("key"), c.remembered);
    }
    EXPECT_TRUE(UIMsgbox::IsNeedShow("never asked"));
}

TEST_F(UIMsgboxTest, DelayHideKeepsTheBoxForOneMoreFrame) {
    UIMsgbox::ResetInput();
    UIMsgbox::style() = Style::TipOK;
    UIMsgbox::delayHide() = true;
    UIMsgbox::callbackFun() = Recorder();
    UIManager::ShowAsync<UIMsgbox>();
    // The answer does not wait for the hiding: the signal and the callback are complete right
    // after the press, and the box goes one frame later.
    Box()->buttonOK()->Press();
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(UIMsgbox::clickSignal()->isDone());
    EXPECT_EQ(m_answers.size(), 1u);
    Frames(1);
    EXPECT_FALSE(Shown());
}

TEST_F(UIMsgboxTest, ASecondRequestReplacesTheFirst) {
    std::vector<std::string> calls;
    // This request is replaced before anyone answers it, and its callback is dropped without even
    // a cancel.
    UIMsgbox::ShowChoose("first", [&](bool, const std::any&) { calls.push_back("first"); }, {});
    UIMsgbox::ShowChoose("second",
                         [&](bool ok, const std::any&) {
                             calls.push_back(ok ? "second ok" : "second cancel");
                             // The fields are cleared before the call: the callback may ask again.
                             UIMsgbox::ShowTip("third");
                         },
                         {});
    EXPECT_EQ(Box()->textContent()->text(), "second");
    Box()->buttonOK()->Press();
    EXPECT_THAT(calls, testing::ElementsAre("second ok"));
    // The callback asked for a new box in the middle of the press, so closing the old request must
    // not take the new one off the screen.
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Box()->textContent()->text(), "third");
    EXPECT_FALSE(UIMsgbox::clickSignal()->isDone()) << "the new request's signal";
    Box()->buttonOK()->Press();
    // The third request has no callback. A second entry here would mean that the previous callback
    // was still stored.
    EXPECT_THAT(calls, testing::ElementsAre("second ok"));
}

TEST_F(UIMsgboxTest, ThePanelPopsInWithAnOvershoot) {
    UIMsgbox::ShowTip("a");
    engine::Transform* panel = Box()->frame()->transform();
    // Read before any frame: the animation sets its starting scale as soon as the box is shown.
    EXPECT_FLOAT_EQ(panel->localScale().y, 0.3f);
    float highest = 0.0f;
    // Half a second, well beyond the 0.2 s of the animation, so the peak and the settled value
    // both fall inside the loop.
    for (int frame = 0; frame < kFps / 2; ++frame) {
        Frames(1);
        highest = std::max(highest, panel->localScale().y);
        EXPECT_EQ(panel->localScale().x, 1.0f);
    }
    EXPECT_GT(highest, 1.05f) << "the back curve overshoots";
    EXPECT_FLOAT_EQ(panel->localScale().y, 1.0f) << "and settles after 0.2 s";

    UIMsgbox::ResetInput();
    UIMsgbox::style() = Style::TipOK;
    UIMsgbox::needTweenAni() = false;
    UIManager::ShowAsync<UIMsgbox>();
    // Without the animation the panel is at full size at once, where the first show had set it to
    // 0.3.
    EXPECT_FLOAT_EQ(panel->localScale().y, 1.0f);
}

TEST_F(UIMsgboxTest, ShowsAndPressesAreTraced) {
    // Opened before the box is shown, so that both the show and the press end up in the trace.
    const std::string path = OpenTrace();
    UIMsgbox::ShowChooseCountDown("继续？", {}, {}, 3.0f, "下载");
    Box()->buttonOK()->Press();
    const auto shown = TraceEvents(path, "msgbox_shown");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["title"], "下载");
    EXPECT_EQ(shown[0]["content"], "继续？");
    EXPECT_EQ(shown[0]["style"], "ChooseCancel");
    EXPECT_EQ(shown[0]["countdown"], 3.0);
    // The array order counts: OK first, then cancel. The cancel text is traced without the "(3)"
    // that the countdown adds on the button.
    EXPECT_EQ(shown[0]["buttons"], nlohmann::json::parse(R"([{"button": "ok", "text": "确 定"},
                                                              {"button": "cancel", "text": "取 消"}])"));
    const auto clicked = TraceEvents(path, "msgbox_clicked");
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0]["ok"], true);
}

TEST_F(UIMsgboxTest, AClientOnAnotherThreadHasRequestsAndChoicesOfItsOwn) {
    UIMsgbox::ShowTip("mine");
    UIMsgbox::dictNotShow()["traffic"] = true;
    // Taken here because the accessor would give the other thread its own signal. The pointer is
    // only compared there, not dereferenced.
    const WaitForSignal* mySignal = UIMsgbox::clickSignal().get();
    // Joined at once, so the two clients never work at the same time and the checks after it see
    // everything the thread has done. The thread builds its own Runtime before it touches the
    // fields.
    std::thread([mySignal] {
        engine::Runtime other;
        EXPECT_EQ(UIMsgbox::strContent(), "");
        EXPECT_EQ(UIMsgbox::strTitle(), UIMsgbox::kDefaultTitle);
        EXPECT_TRUE(UIMsgbox::IsNeedShow("traffic"));
        EXPECT_NE(UIMsgbox::clickSignal().get(), mySignal);
        UIMsgbox::strContent() = "theirs";
        UIMsgbox::dictNotShow()["other"] = true;
    }).join();
    // The values written by the other thread must not show up here, and those set before it
    // started must have survived.
    EXPECT_EQ(UIMsgbox::strContent(), "mine");
    EXPECT_FALSE(UIMsgbox::IsNeedShow("traffic"));
    EXPECT_TRUE(UIMsgbox::IsNeedShow("other"));
}

}  // namespace
