/*
 * Exercises the loading screen, its progress reader, the small spinner, the black fade and the
 * splash by stepping frames and reading back scales, alphas and signals. The loading screen is
 * driven through static calls that act on one shared instance: a stage is opened first, steps are
 * then set within it, and the bar eases towards the resulting target over the following frames. A
 * step may hold a live operation, so a test can change its progress later and see the target move
 * without another call. The other windows are timed, so their checks sit just before and just
 * after each deadline.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <gmock/gmock.h>

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/tween/TweenScale.h"
#include "engine/web/WWW.h"
#include "engine/web/WebRequest.h"

#include "bundles/AssetBundleLoadAssetOperation.h"
#include "bundles/AssetBundleManager.h"
#include "tests/ui/WindowFixture.h"
#include "ui/ProgressProcessor.h"
#include "ui/UISplash.h"

namespace {

using windowtest::WindowTest;

// Shared ownership lets a test keep the operation and change its progress while the screen is
// still reading it.
std::shared_ptr<engine::AsyncOperation> OperationAt(float progress) {
    auto op = std::make_shared<engine::AsyncOperation>();
    op->SetProgress(progress);
    return op;
}

// Bars fill by horizontal scale, so this value is the filled fraction, from 0 to 1.
float ScaleX(const engine::Component* c) {
    return c->transform()->localScale().x;
}

class UILoadingTest : public WindowTest {
protected:
    // The instance is read straight after the show call, with no frame run in between, so tests
    // can use the screen at once.
    static UILoading* Screen() {
        UIManager::ShowAsync<UILoading>();
        return UILoading::instance();
    }
};

// ---- ProgressProcessor

TEST_F(UILoadingTest, ProcessorsReadNumbersAndRefuseEverythingElse) {
    struct Case {
        const char* name;
        ProgressProcessor::Processor processor;
        float progress;
        const char* warning;  // nullptr: taken
    };
    // The C++ type of each value picks the kind of processor, which is why the integers are
    // spelled with exact types and the null operation is a typed empty pointer.
    const Case cases[] = {
        {"float", 0.25f, 0.25f, nullptr},
        {"double", 0.5, 0.5f, nullptr},
        {"int", 1, 1.0f, nullptr},
        {"uint32", uint32_t{0}, 0.0f, nullptr},
        {"int64", int64_t{1}, 1.0f, nullptr},
        {"uint64", uint64_t{1}, 1.0f, nullptr},
        {"scene load", OperationAt(0.4f), 0.4f, nullptr},
        {"text", ProgressProcessor::FromText("abc"), 0.0f, "Unknown processor: abc(String)"},
        {"none", std::monostate{}, 0.0f, "Unknown processor: (null)"},
        {"null operation", std::shared_ptr<engine::AsyncOperation>(), 0.0f,
         "Unknown processor: (null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressProcessor processor;
        // Starting from 0.9 shows that a refused processor drops to 0 and does not leave the
        // earlier progress standing.
        processor.SetProcessor(0.9f);
        m_log.Clear();
        processor.SetProcessor(c.processor);
        EXPECT_FLOAT_EQ(processor.progress(), c.progress) << "the old value is cleared";
        if (c.warning != nullptr) {
            EXPECT_TRUE(m_log.Contains(engine::LogType::Warning, c.warning));
        } else {
            EXPECT_EQ(m_log.Count(engine::LogType::Warning), 0u);
        }
    }
    ProgressProcessor processor;
    processor.SetProcessor(0.7f);
    processor.Clear();
    EXPECT_EQ(processor.progress(), 0.0f);
}

TEST_F(UILoadingTest, ProcessorsFollowRealDownloadsAndBundleLoads) {
    // The file and the bundle must be on the server before the three requests below are sent.
    Write(serverDir() / "tip.txt", {'h', 'i'});
    Publish({{"assets/ui.unity3d", MakeBundle({{"a.txt", engine::AssetType::Text, "a"}})}});
    auto request = engine::WebRequest::Send(remoteBase() + "tip.txt");
    auto www = engine::WWW::LoadFile(remoteBase() + "tip.txt");
    auto load =
        AssetBundleManager::LoadAssetAsync("assets/ui.unity3d", "a", engine::AssetType::Text);
    ProgressProcessor fromRequest, fromWww, fromLoad;
    fromRequest.SetProcessor(request);
    fromWww.SetProcessor(www);
    // The cast to the base operation type selects the bundle-load kind of processor.
    fromLoad.SetProcessor(std::shared_ptr<AssetBundleLoadOperation>(load));
    ASSERT_TRUE(FramesUntil([&] { return request->isDone() && www->isDone() && load->isDone(); }));
    EXPECT_EQ(fromRequest.progress(), 1.0f);
    EXPECT_EQ(fromWww.progress(), 1.0f);
    // Compared with the operation's own figure and not with 1, since a bundle load reports
    // progress in its own way.
    EXPECT_EQ(fromLoad.progress(), load->process());
    EXPECT_GT(fromLoad.progress(), 0.0f);
}

// ---- UILoading: the main bar

TEST_F(UILoadingTest, StepsMoveTheStageByTheirWeights) {
    UILoading* screen = Screen();
    ASSERT_NE(screen, nullptr);
    // The arguments are where the stage starts and how much of the bar it covers, so a target is
    // start + length × position within the stage.
    UILoading::StartProcessor(0.0f, 0.7f);
    EXPECT_FLOAT_EQ(screen->target(), 0.0f);
    // The second argument is the position within the stage at which this step ends. Half of a step
    // from 0 to 0.02 is 0.01, and 0.7 × 0.01 = 0.007.
    UILoading::SetProcessor(OperationAt(0.5f), 0.02f);
    EXPECT_NEAR(screen->target(), 0.007f, 1e-6f);
    auto second = OperationAt(0.0f);
    // A new step begins where the previous one was to end, even though that operation only reached
    // one half: 0.7 × 0.02 = 0.014.
    UILoading::SetProcessor(second, 0.08f);
    EXPECT_NEAR(screen->target(), 0.014f, 1e-6f);
    second->SetProgress(1.0f);
    // The finished step stands at its own end, 0.08, and not at 0.02 + 0.08: 0.7 × 0.08 = 0.056.
    EXPECT_NEAR(screen->target(), 0.056f, 1e-6f);

    // The bar eases towards the target on real time and the run effect follows its tip.
    Seconds(2);
    EXPECT_NEAR(ScaleX(screen->barMain()), 0.056f, 1e-4f);
    const float half = screen->barMain()->rect().width * 0.5f;
    ASSERT_GT(half, 0.0f);
    // The effect's x is the bar's left edge, -half, plus the full width times the filled fraction.
    EXPECT_NEAR(screen->effectRun()->localPosition().x, -half + 2.0f * half * 0.056f, 0.05f);
    EXPECT_EQ(screen->effectRun()->localPosition().y, -10.0f);
    EXPECT_TRUE(screen->effectRun()->gameObject()->activeSelf());
}

TEST_F(UILoadingTest, TheBarNeverMovesBack) {
    UILoading* screen = Screen();
    // The second value is a length and not an end point: 0.2 + 0.5 × 0.8 = 0.6, the value reached
    // below.
    UILoading::StartProcessor(0.2f, 0.5f);
    auto op = OperationAt(0.8f);
    UILoading::SetProcessor(op, 1.0f);
    Seconds(1);
    const float reached = screen->curSimulateProgress();
    EXPECT_NEAR(reached, 0.6f, 1e-6f);
    // The target falls to 0.2 + 0.5 × 0.1 = 0.25, but the simulated progress keeps the highest
    // value it has reached.
    op->SetProgress(0.1f);
    Seconds(1);
    EXPECT_FLOAT_EQ(screen->curSimulateProgress(), reached);
    EXPECT_NEAR(ScaleX(screen->barMain()), reached, 1e-3f);
    // Nor does a new stage starting lower while the bar is not being reset.
    UILoading::StartProcessor(0.0f, 0.1f);
    Seconds(1);
    EXPECT_FLOAT_EQ(screen->curSimulateProgress(), reached);
}

TEST_F(UILoadingTest, IntegersCompleteAStepAndUnknownProcessorsHoldIt) {
    UILoading* screen = Screen();
    UILoading::StartProcessor(0.0f, 0.5f);
    // An integer 1 means a finished step, so the stage stands at 0.4 and the target at 0.5 × 0.4 =
    // 0.2.
    UILoading::SetProcessor(1, 0.4f);
    EXPECT_NEAR(screen->target(), 0.2f, 1e-6f);
    m_log.Clear();
    // Text is refused and read as progress 0, so the step from 0.4 to 0.8 stays at its beginning.
    UILoading::SetProcessor(ProgressProcessor::FromText("scene"), 0.8f);
    EXPECT_TRUE(m_log.Contains(engine::LogType::Warning, "Unknown processor: scene(String)"));
    EXPECT_NEAR(screen->target(), 0.2f, 1e-6f) << "counts as 0: the stage stays at 0.4";
}

TEST_F(UILoadingTest, AResetWithResetProcessEmptiesTheBars) {
    UILoading* screen = Screen();
    UILoading::StartProcessor(0.0f, 1.0f);
    UILoading::SetProcessor(0.5f, 1.0f);
    Seconds(2);
    ASSERT_GT(ScaleX(screen->barMain()), 0.4f);

    // Hides and shows keep the bar until a reset is asked for.
    UIManager::Hide("UILoading");
    UIManager::ShowAsync<UILoading>();
    EXPECT_GT(ScaleX(screen->barMain()), 0.4f);

    // These static inputs have to be set before StartProcessor, whose reset reads them and then
    // clears them.
    UILoading::inputTip() = "正在加载";
    UILoading::inputResetProcess() = true;
    UILoading::StartProcessor(0.0f, 1.0f);
    // No frame has run since the reset, so the bar is emptied at once and does not ease down.
    EXPECT_EQ(ScaleX(screen->barMain()), 0.0f);
    EXPECT_EQ(screen->curSimulateProgress(), 0.0f);
    EXPECT_FALSE(screen->effectRun()->gameObject()->activeSelf());
    EXPECT_EQ(screen->effectRun()->localPosition().x, -screen->barMain()->rect().width * 0.5f);
    EXPECT_FALSE(UILoading::inputResetProcess()) << "a reset clears the request";
    EXPECT_EQ(screen->textTip()->text(), "正在加载");

    UILoading::SetTip("下载中");
    EXPECT_EQ(screen->textTip()->text(), "下载中");
    // A reset takes the tip from the input and not from the label, so a text set through SetTip is
    // lost here.
    UILoading::ResetProcessor();
    EXPECT_EQ(screen->textTip()->text(), "") << "ResetInput emptied the tip";
}

TEST_F(UILoadingTest, TheTwoBarViewFollowsTheCurrentItemAndTheTotal) {
    UILoading* screen = Screen();
    auto item = OperationAt(0.5f);
    // The two numbers are the total already done and the share this item adds. With the item at
    // one half the total is 0.3 + 0.4 × 0.5 = 0.5.
    UILoading::SetSubProcessor(item, 0.3f, 0.4f, "a.unity3d", "3/10");
    EXPECT_FALSE(screen->groupMain()->activeSelf());
    EXPECT_TRUE(screen->groupSub()->activeSelf());
    EXPECT_EQ(screen->textSubCurrent()->text(), "a.unity3d");
    EXPECT_EQ(screen->textSubTotal()->text(), "3/10");
    EXPECT_EQ(screen->barSubCurrent()->transform()->localScale().y, 1.0f);
    const float mainBefore = ScaleX(screen->barMain());
    Seconds(2);
    EXPECT_NEAR(ScaleX(screen->barSubCurrent()), 0.5f, 1e-4f);
    EXPECT_NEAR(ScaleX(screen->barSubTotal()), 0.5f, 1e-4f);
    EXPECT_EQ(ScaleX(screen->barMain()), mainBefore) << "the main bar rests";

    // Setting an ordinary processor is enough to bring the single-bar view back.
    UILoading::SetProcessor(0.0f, 0.0f);
    EXPECT_TRUE(screen->groupMain()->activeSelf());
    EXPECT_FALSE(screen->groupSub()->activeSelf());
}

TEST_F(UILoadingTest, TheSweepRepeatsWithNewLengthsAndStandsStillAtZero) {
    UILoading* screen = Screen();
    // The argument is the sweep's length in seconds. While the sweep panel is up the main group
    // sits at y = 340; without it the group returns to 330.
    engine::GameObject* sweep = UILoading::ShowBarAnimation(1.0f);
    ASSERT_EQ(sweep, screen->barAnimation());
    EXPECT_TRUE(screen->panelBarAnimation()->activeSelf());
    EXPECT_EQ(screen->groupMainRect()->anchoredPosition(), glm::vec2(0.0f, 340.0f));
    EXPECT_EQ(sweep->transform()->localScale(), glm::vec3(0.0f, 1.0f, 1.0f));
    Seconds(0.5);
    EXPECT_NEAR(sweep->transform()->localScale().x, 0.5f, 0.05f);
    // This is 1.1 s in all, about 0.1 s into the second sweep. Even the shortest allowed length,
    // 0.2 s, is not over yet, so the scale must still be below 1.
    Seconds(0.6);
    auto* tween = sweep->GetComponent<engine::TweenScale>();
    ASSERT_NE(tween, nullptr);
    EXPECT_TRUE(tween->enabled()) << "restarted after the first sweep";
    EXPECT_GE(tween->duration(), 0.2f);
    EXPECT_LE(tween->duration(), 1.0f);
    EXPECT_LT(sweep->transform()->localScale().x, 1.0f);

    // Zero keeps the panel visible with the sweep standing at full width, while the negative value
    // further down hides the panel.
    UILoading::ShowBarAnimation(0.0f);
    EXPECT_FALSE(tween->enabled());
    EXPECT_EQ(sweep->transform()->localScale(), glm::vec3(1.0f));
    Seconds(1);
    EXPECT_EQ(sweep->transform()->localScale(), glm::vec3(1.0f));

    UILoading::ShowBarAnimation(-1.0f);
    EXPECT_FALSE(screen->panelBarAnimation()->activeSelf());
    EXPECT_EQ(screen->groupMainRect()->anchoredPosition(), glm::vec2(0.0f, 330.0f));
}

TEST_F(UILoadingTest, AFullBarStopsTheSweepAndHidingPutsItAway) {
    UILoading* screen = Screen();
    UILoading::ShowBarAnimation(1.0f);
    UILoading::StartProcessor(0.0f, 1.0f);
    // The stage covers the whole bar and the step is finished, so the target is 1 and a single
    // frame is enough to stop the sweep.
    UILoading::SetProcessor(1, 1.0f);
    Frames(1);
    auto* tween = screen->barAnimation()->GetComponent<engine::TweenScale>();
    EXPECT_FALSE(tween->enabled());
    EXPECT_EQ(screen->barAnimation()->transform()->localScale(), glm::vec3(1.0f));
    // Stopping the sweep leaves its panel up; it is hiding the window that puts the panel away and
    // moves the main group back.
    EXPECT_TRUE(screen->panelBarAnimation()->activeSelf());
    UIManager::Hide("UILoading");
    EXPECT_FALSE(screen->panelBarAnimation()->activeSelf());
    EXPECT_EQ(screen->groupMainRect()->anchoredPosition(), glm::vec2(0.0f, 330.0f));
}

TEST_F(UILoadingTest, WaitForEndHidesHalfASecondAfterNinetyFivePercent) {
    EXPECT_FALSE(UILoading::IsShowStatic()) << "never created";
    // With nothing to wait for, the shared finished signal itself is returned, so comparing
    // pointers is enough.
    EXPECT_EQ(UILoading::WaitForEndAsync(0.5f), WaitForSignal::done());

    UILoading* screen = Screen();
    UIManager::Hide("UILoading");
    EXPECT_EQ(UILoading::WaitForEndAsync(0.5f), WaitForSignal::done()) << "hidden";

    // Setting up a stage shows the hidden screen again; otherwise the wait below would return the
    // finished signal once more.
    UILoading::StartProcessor(0.0f, 1.0f);
    UILoading::SetProcessor(0.3f, 1.0f);
    // The step is only at 0.3, so the bar can pass 0.95 only because waiting for the end carries
    // it on to the end of the stage.
    auto signal = UILoading::WaitForEndAsync(0.5f);
    ASSERT_NE(signal, WaitForSignal::done());
    EXPECT_FALSE(signal->isDone());
    int reached = -1;
    int done = -1;
    // The loop is capped at five seconds of frames, so a signal that never finishes fails the test
    // and does not hang it.
    for (int frame = 1; frame <= 5 * kFps && done < 0; ++frame) {
        Frames(1);
        if (reached < 0 && ScaleX(screen->barMain()) >= 0.95f) {
            reached = frame;
        }
        if (signal->isDone()) {
            done = frame;
        }
    }
    ASSERT_GT(reached, 0);
    ASSERT_GT(done, 0);
    // Half a second is kFps / 2 frames; one frame of slack covers the order in which bar and
    // signal are updated within a frame.
    EXPECT_NEAR(done - reached, kFps / 2, 1);
    EXPECT_FALSE(UILoading::IsShowStatic());
}

TEST_F(UILoadingTest, AStageEndingBelowNinetyFivePercentWaitsForAnotherHide) {
    Screen();
    // This stage ends at 0 + 0.5, so the bar can never reach the 0.95 at which the end routine
    // goes on to hide the screen.
    UILoading::StartProcessor(0.0f, 0.5f);
    auto signal = UILoading::WaitForEndAsync(0.0f);
    Seconds(5);
    EXPECT_FALSE(signal->isDone());
    UIManager::Hide("UILoading");
    EXPECT_TRUE(signal->isDone());

    // Showing again abandons an end routine in progress.
    UIManager::ShowAsync<UILoading>();
    UILoading::StartProcessor(0.0f, 1.0f);
    signal = UILoading::WaitForEndAsync(0.0f);
    // Unlike the first stage, this one could reach the end by itself. The second show drops the
    // routine, so three seconds later the screen is still up and the signal still open.
    UIManager::ShowAsync<UILoading>();
    Seconds(3);
    EXPECT_TRUE(UILoading::IsShowStatic());
    EXPECT_FALSE(signal->isDone());
}

TEST_F(UILoadingTest, AnAloneScreenSurvivesTheManagersBulkOperations) {
    Screen();
    UILoading::MakeAloneFromManager();
    UIManager::Clear(false);
    // The frame gives any destruction started by Clear time to happen before the screen is looked
    // up.
    Frames(1);
    EXPECT_TRUE(UILoading::IsShowStatic());
    EXPECT_NE(UIManager::Find("UILoading"), nullptr);
}

TEST_F(UILoadingTest, ProgressAndTipsAreTraced) {
    const std::string path = OpenTrace();
    Screen();
    UILoading::StartProcessor(0.0f, 0.7f);
    auto op = OperationAt(0.5f);
    UILoading::SetProcessor(op, 0.02f);
    // The target stays at 0.007 over these frames, so together they add one progress event and not
    // three.
    Frames(3);
    op->SetProgress(0.55f);  // the target moves by less than the trace's step
    Frames(1);
    op->SetProgress(1.0f);
    Frames(1);
    UILoading::SetTip("检查更新");
    // The two-bar view traces current and total instead of a target: 0.2 + 0.2 × 0.5 = 0.3. Its
    // two texts add no tip event, which leaves a single one from SetTip.
    UILoading::SetSubProcessor(0.5f, 0.2f, 0.2f, "x", "y");
    const auto progress = TraceEvents(path, "loading_progress");
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_NEAR(progress[0]["target"].get<double>(), 0.007, 1e-6);
    EXPECT_NEAR(progress[1]["target"].get<double>(), 0.014, 1e-6);
    EXPECT_EQ(progress[2]["current"], 0.5);
    EXPECT_NEAR(progress[2]["total"].get<double>(), 0.3, 1e-6);
    const auto tips = TraceEvents(path, "loading_tip");
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0]["tip"], "检查更新");
}

// ---- UISmallLoading

TEST_F(UILoadingTest, TheSpinnerShowsAfterASecondSpinsClockwiseAndTimesOut) {
    int finished = 0;
    UISmallLoading::Begin();
    auto* spinner = dynamic_cast<UISmallLoading*>(UIManager::Find("UISmallLoading"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->cacheCanvasGroup->alpha(), 0.0f);
    // Three frames short of a second the spinner is still transparent; the six frames that follow
    // end three frames past it.
    Frames(kFps - 3);
    EXPECT_EQ(spinner->cacheCanvasGroup->alpha(), 0.0f) << "invisible for the first second";
    Frames(6);
    EXPECT_EQ(spinner->cacheCanvasGroup->alpha(), 1.0f);

    const glm::quat before = spinner->rotateTarget()->localRotation();
    Frames(3);  // 0.1 s
    // Undoing the earlier rotation leaves only the turn made during the three frames: -500 × 0.1 =
    // -50 degrees.
    const glm::quat turn = glm::inverse(before) * spinner->rotateTarget()->localRotation();
    const glm::quat expected = glm::angleAxis(glm::radians(-50.0f), glm::vec3(0, 0, 1));
    // A quaternion and its negative describe the same rotation, so only the size of the dot
    // product matters.
    EXPECT_NEAR(std::fabs(glm::dot(turn, expected)), 1.0f, 1e-4f) << "-500 degrees a second";

    // Set while the spinner is already showing and still honoured, because the action is looked up
    // at the time of the hide.
    UISmallLoading::onFinished() = [&] { ++finished; };
    // 33 + 3 frames, or 1.2 s, have passed already; this stops just short of 25 s, and the next
    // half second crosses it.
    Seconds(23.5);  // 24.7 s shown
    EXPECT_TRUE(UIManager::IsShow("UISmallLoading"));
    EXPECT_EQ(finished, 0);
    Seconds(0.5);
    EXPECT_FALSE(UIManager::IsShow("UISmallLoading")) << "hidden after 25 s";
    EXPECT_EQ(finished, 1);
}

TEST_F(UILoadingTest, TheSpinnersActionRunsAtEveryHide) {
    int finished = 0;
    UISmallLoading::BeginWithAction([&] { ++finished; }, 2.0f);
    Seconds(1.5);
    // Asked again while shown: only the statics change, the timer runs on.
    UISmallLoading::BeginWithAction([&] { finished += 10; }, 2.0f);
    // The spinner has now been up for 2.1 s. Had the second request restarted the timer, only 0.6
    // s would count and it would still be showing.
    Seconds(0.6);
    EXPECT_FALSE(UIManager::IsShow("UISmallLoading"));
    EXPECT_EQ(finished, 10);
    UISmallLoading::Begin();
    UISmallLoading::End();
    EXPECT_EQ(finished, 10) << "Begin replaced the action with none";
    UISmallLoading::BeginWithAction([&] { ++finished; }, 25.0f);
    UISmallLoading::End();
    // Showing through the manager skips Begin and so keeps the stored action: 10 + 1 + 1 = 12.
    UIManager::ShowAsync<UISmallLoading>();
    UISmallLoading::End();
    EXPECT_EQ(finished, 12) << "not cleared after a hide";
}

// ---- UIBlackFade

TEST_F(UILoadingTest, AFadeOutStartsBlackAndHidesOnce) {
    int calls = 0;
    // True starts black and clears to transparent before hiding; false, used in the next test,
    // darkens and stays. The signal returned is the one outputSignal() gives.
    auto signal = UIBlackFade::Play(1.0f, true, [&] { ++calls; });
    EXPECT_EQ(signal, UIBlackFade::outputSignal());
    auto* fade = UIManager::Find("UIBlackFade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->cacheCanvasGroup->alpha(), 1.0f);
    EXPECT_FALSE(signal->isDone());
    Seconds(0.5);
    EXPECT_NEAR(fade->cacheCanvasGroup->alpha(), 0.5f, 1e-3f);
    Seconds(0.4);
    EXPECT_TRUE(fade->isShow());
    EXPECT_EQ(calls, 0);
    Seconds(0.2);
    EXPECT_FALSE(fade->isShow());
    EXPECT_TRUE(signal->isDone());
    EXPECT_EQ(calls, 1);
    // A further second shows that the action of a finished fade-out is not called again.
    Seconds(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(UILoadingTest, AFadeInStaysBlackAndCompletesEveryFrame) {
    int calls = 0;
    UIBlackFade::Play(1.0f, false, [&] { ++calls; });
    auto* fade = UIManager::Find("UIBlackFade");
    EXPECT_EQ(fade->cacheCanvasGroup->alpha(), 0.0f);
    Seconds(0.5);
    EXPECT_NEAR(fade->cacheCanvasGroup->alpha(), 0.5f, 1e-3f);
    Seconds(0.4);
    EXPECT_EQ(calls, 0);
    Seconds(0.2);
    EXPECT_EQ(fade->cacheCanvasGroup->alpha(), 1.0f);
    EXPECT_TRUE(fade->isShow());
    // The fade ended at 1 s and 1.1 s have passed, so several frames have already called the
    // action.
    EXPECT_GE(calls, 2);
    const int sofar = calls;
    Frames(4);
    EXPECT_EQ(calls, sofar + 4) << "once a frame while it stays black";

    // Zero length: black at once, and the first call happens inside Play.
    calls = 0;
    // The window is still up from the first fade; this call replaces its length and action, so the
    // counter starts afresh from one.
    UIBlackFade::Play(0.0f, false, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fade->cacheCanvasGroup->alpha(), 1.0f);
    EXPECT_TRUE(UIBlackFade::outputSignal()->isDone());
    Frames(3);
    // One call inside Play plus one for each of the three frames makes four; after the hide the
    // count no longer grows.
    EXPECT_EQ(calls, 4);
    UIManager::Hide("UIBlackFade");
    Frames(3);
    EXPECT_EQ(calls, 4);
}

// ---- UISplash

TEST_F(UILoadingTest, TheSplashStaysOneAndAHalfSecondsAndFadesForHalfASecond) {
    EXPECT_TRUE(UISplash::WaitDone()->isDone()) << "no splash";

    UIManager::ShowAsync<UISplash>();
    auto* splash = UIManager::Find("UISplash");
    ASSERT_NE(splash, nullptr);
    auto signal = UISplash::WaitDone();
    EXPECT_FALSE(signal->isDone());
    EXPECT_EQ(splash->cacheCanvasGroup->alpha(), 1.0f);
    Seconds(1.4);
    EXPECT_EQ(splash->cacheCanvasGroup->alpha(), 1.0f);
    EXPECT_TRUE(splash->isShow());
    // At 1.75 s the half-second fade is halfway. The tolerance of 0.1 in alpha allows for 0.05 s
    // of frame rounding.
    Seconds(0.35);
    EXPECT_NEAR(splash->cacheCanvasGroup->alpha(), 0.5f, 0.1f);
    EXPECT_FALSE(signal->isDone());
    // This is 2.1 s in all, just past the 1.5 s of standing and the 0.5 s of fading.
    Seconds(0.35);
    EXPECT_TRUE(signal->isDone());
    EXPECT_FALSE(splash->isShow());
}

}  // namespace
