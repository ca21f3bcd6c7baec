/*
 * Drives a loading screen by polling progress sources once per frame and easing bar scales towards
 * the values they give. The static operations find the current client's screen through a handle in
 * the state store; those that go through Require log a warning and leave the screen alone when
 * there is none. They just record processors and weights, and Update then calls Step, which moves
 * either the main bar or the two sub bars, depending on which group is active. StartProcessor has
 * to come before a stage's SetProcessor calls, because it zeroes the weights they build on.
 * WaitForEndAsync finishes the sequence: its routine watches the bar's displayed scale, then Hide
 * marks the shared signal done.
 */
#include "ui/UILoading.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/app/Trace.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/tween/TweenScale.h"

#include "ui/UIManager.h"

ENGINE_DEFINE_COMPONENT(UILoading, UIBase)

namespace {

// The loading screen's requests and records for one client.
struct UILoadingState {
    std::string inputTip;
    bool inputResetProcess = true;
    float inputRandomTipGap = 10.0f;
    // Set in Awake and cleared in OnDestroy; the static operations reach the screen through it.
    engine::Handle<UILoading> s_instance;
    std::minstd_rand sweepRandom{std::random_device{}()};
};

// Looked up afresh on each call, so the result follows whichever store is current; the client's
// store must be current when a static operation runs.
UILoadingState& Loading() {
    return engine::StateStore::Current().Get<UILoadingState>();
}

// The trace writes a bar value again once it has moved this much.
constexpr float kTraceStep = 0.001f;
// The eased bar covers a fraction of the remaining gap per frame and so creeps towards full.
// Stopping the wait at 0.95 keeps the end short: from empty at 60 frames per second, about 17
// frames.
constexpr float kEndScale = 0.95f;
constexpr float kEffectY = -10.0f;

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The share of the remaining distance to cover this frame: about 0.167 for a frame of 1/60 s. The
// cap makes a frame longer than 0.1 s land on the target instead of overshooting it. Unscaled time
// keeps the bars moving while the game is paused by its time scale.
float EaseFactor() {
    return std::min(1.0f, 10.0f * engine::Time::unscaledDeltaTime());
}

// Moves x part of the way to target: from 0.4 towards 1.0 with factor 0.5 gives 0.7. Also writes 1
// to y and z, whatever they were before.
void MoveScaleX(engine::RectTransform* bar, float target, float factor) {
    if (bar == nullptr) {
        return;
    }
    const float x = bar->transform()->localScale().x;
    bar->transform()->SetLocalScale({x + (target - x) * factor, 1.0f, 1.0f});
}

void SetScale(engine::RectTransform* bar, glm::vec3 scale) {
    if (bar != nullptr) {
        bar->transform()->SetLocalScale(scale);
    }
}

// Skips the call when the state already matches, since PlaceEffect comes through here on each
// main-bar step.
void SetActive(engine::GameObject* go, bool active) {
    if (go != nullptr && go->activeSelf() != active) {
        go->SetActive(active);
    }
}

float RandomSweepDuration() {
    return std::uniform_real_distribution<float>(0.2f, 1.0f)(Loading().sweepRandom);
}

}  // namespace

std::string& UILoading::inputTip() {
    return Loading().inputTip;
}

bool& UILoading::inputResetProcess() {
    return Loading().inputResetProcess;
}

float& UILoading::inputRandomTipGap() {
    return Loading().inputRandomTipGap;
}

UILoading* UILoading::instance() {
    return Loading().s_instance.Get();
}

// The operation name serves the log message alone. Callers must still handle the null result.
UILoading* UILoading::Require(const char* operation) {
    UILoading* screen = Loading().s_instance.Get();
    if (screen == nullptr) {
        engine::Log::Warning("UILoading.{}: the loading screen has not been created", operation);
    }
    return screen;
}

// These values repeat the initialisers in UILoadingState; change both together.
void UILoading::ResetInput() {
    inputTip().clear();
    inputResetProcess() = true;
    inputRandomTipGap() = 10.0f;
}

// A shown screen is reset rather than shown again, which would stop its routines and touch its
// signal. The bar empties only if inputResetProcess is set, so consecutive stages can continue
// from where the bar stands.
void UILoading::StartProcessor(float startProgress, float startWeight) {
    UILoading* screen = Require("StartProcessor");
    if (screen == nullptr) {
        return;
    }
    if (screen->isShow()) {
        screen->Reset();
    } else {
        screen->Show();
    }
    screen->m_startProgress = startProgress;
    screen->m_startWeight = startWeight;
    screen->m_prevWeight = 0.0f;
    screen->m_curWeight = 0.0f;
    // A constant zero with zero weight makes the target exactly startProgress until the first real
    // processor is set.
    SetProcessor(0.0f, 0.0f);
}

void UILoading::SetProcessor(const Processor& processer, float subWeight) {
    UILoading* screen = Require("SetProcessor");
    if (screen == nullptr) {
        return;
    }
    screen->m_mainProcessor.SetProcessor(processer);
    // The old weight must be saved before it is overwritten. The step before counts as complete
    // from here on, even if its processor had not reached 1.
    screen->m_prevWeight = screen->m_curWeight;
    screen->m_curWeight = subWeight;
    SetActive(screen->m_groupMain.Get(), true);
    SetActive(screen->m_groupSub.Get(), false);
}

// Leaves the main processor and its weights alone, so a later SetProcessor carries on from the
// weight reached before.
void UILoading::SetSubProcessor(const Processor& currentProcessor, float totalProgress,
                                float currentWeight, std::string_view currentTip,
                                std::string_view totalTip) {
    UILoading* screen = Require("SetSubProcessor");
    if (screen == nullptr) {
        return;
    }
    SetActive(screen->m_groupMain.Get(), false);
    SetActive(screen->m_groupSub.Get(), true);
    screen->m_subProcessor.SetProcessor(currentProcessor);
    screen->m_subStartProgress = totalProgress;
    screen->m_subCurWeight = currentWeight;
    if (engine::Text* text = screen->m_textSubCurrent.Get()) {
        text->SetText(std::string(currentTip));
    }
    if (engine::Text* text = screen->m_textSubTotal.Get()) {
        text->SetText(std::string(totalTip));
    }
    SetScale(screen->m_barSubCurrent.Get(), {1.0f, 0.0f, 0.0f});
    // Stepping here instead of waiting for Update moves both bars once within this call, provided
    // the sub group exists; that step also writes the current bar's y and z back to 1.
    screen->Step();
}

std::shared_ptr<WaitForSignal> UILoading::SetBackground(std::string_view atlasName,
                                                        std::string_view spriteName) {
    UILoading* screen = Require("SetBackground");
    if (screen == nullptr) {
        // A finished signal keeps a caller that waits on the result from hanging when there is no
        // screen.
        return WaitForSignal::done();
    }
    return UIManager::SetSpriteAsync(screen->m_background.Get(), atlasName, spriteName);
}

void UILoading::SetTip(std::string_view tip) {
    if (UILoading* screen = Require("SetTip")) {
        screen->WriteTip(tip);
    }
}

// The handle can be used unchecked below because IsShowStatic has already shown that the screen
// exists.
std::shared_ptr<WaitForSignal> UILoading::WaitForEndAsync(float delayHide) {
    if (!IsShowStatic()) {
        return WaitForSignal::done();
    }
    UILoading* screen = Loading().s_instance.Get();
    // Progress 1 with weight 1 puts the target at the stage's end, startProgress + startWeight.
    // After StartProcessor(0, 1) and a previous weight of 0.6 that is 0 + 1 × (0.6 + 0.4) = 1. The
    // stage has to end at a point past kEndScale, or the bar must already have got there, for
    // EndRoutine to move on.
    SetProcessor(1.0f, 1.0f);
    screen->m_signal->SetCurrent(screen->StartRoutine(screen->EndRoutine(delayHide)));
    return screen->m_signal;
}

// Reads the displayed scale, not the target, so the player sees the bar fill before the delay
// starts. The handle is tested on each pass, so losing the bar ends the wait instead of
// dereferencing null.
engine::Routine UILoading::EndRoutine(float delayHide) {
    while (m_barMain && m_barMain->transform()->localScale().x < kEndScale) {
        co_await engine::NextFrame{};
    }
    co_await engine::WaitForSeconds{delayHide};
    Hide();
}

void UILoading::MakeAloneFromManager() {
    if (UILoading* screen = Require("MakeAloneFromManager")) {
        screen->MakeAlone();
    }
}

// Asks the handle directly instead of through Require, so checking before the screen exists logs
// no warning.
bool UILoading::IsShowStatic() {
    const UILoading* screen = Loading().s_instance.Get();
    return screen != nullptr && screen->isShow();
}

// ResetInput comes first because it sets inputResetProcess, which is what makes the following
// Reset empty the bars. The request fields are reset even when there is no screen.
void UILoading::ResetProcessor() {
    ResetInput();
    if (UILoading* screen = Require("ResetProcessor")) {
        screen->Reset();
    }
}

engine::GameObject* UILoading::ShowBarAnimation(float duration) {
    UILoading* screen = Require("ShowBarAnimation");
    return screen != nullptr ? screen->BarAnimation(duration) : nullptr;
}

// The value -1 is compared exactly and is the one that hides the panel; it also puts the main
// group back at its normal position. Other durations show the panel and raise the group from y 330
// to 340.
engine::GameObject* UILoading::BarAnimation(float duration) {
    const bool hide = duration == -1.0f;
    SetActive(m_panelBarAnimation.Get(), !hide);
    engine::GameObject* sweep = m_barAnimation.Get();
    if (sweep != nullptr) {
        // Only x differs between from and to, so the sweep grows in width at constant height.
        engine::TweenScale* tween = engine::Tweener::Begin<engine::TweenScale>(
            sweep, duration, [](engine::TweenScale& scale) {
                scale.from = glm::vec3(0.0f, 1.0f, 1.0f);
                scale.to = glm::vec3(1.0f);
                scale.SetMethod(engine::Ease::Linear);
            });
        // Each finished sweep starts again with a new length, while the panel is active.
        tween->onFinished().AddListener([handle = engine::Handle<engine::TweenScale>(tween)] {
            // The listener holds a handle, not a raw pointer, because the tween may be gone by the
            // time it is called.
            if (engine::TweenScale* again = handle.Get()) {
                again->SetDuration(RandomSweepDuration());
                again->ResetToBeginning();
                again->PlayForward();
            }
        });
    }
    if (engine::RectTransform* group = m_groupMainRect.Get()) {
        group->SetAnchoredPosition3D(hide ? m_groupMainPosition : m_groupMainWithSubPosition);
    }
    return sweep;
}

void UILoading::Awake() {
    UIBase::Awake();
    // The latest screen to wake takes the slot, replacing an earlier one.
    Loading().s_instance = this;
    if (engine::Text* tip = m_textTip.Get()) {
        tip->SetText({});
    }
    // Derived from m_groupMain rather than read from the template, so that field must be filled
    // before Awake runs.
    m_groupMainRect = engine::RectTransform::Of(m_groupMain.Get());
}

void UILoading::OnDestroy() {
    UIBase::OnDestroy();
    // A screen that has been replaced by a newer one must not clear the newer one's registration.
    if (Loading().s_instance.Get() == this) {
        Loading().s_instance.Reset();
    }
}

void UILoading::Show() {
    UIBase::Show();
    // An end routine in progress is abandoned.
    StopAllRoutines();
    // The same signal object serves each showing, so someone still holding it from an earlier
    // showing sees it become undone again here.
    m_signal->SetIsDone(false);
    m_signal->SetCurrent({});
}

// Drops both processors in any case, but empties the bars only on request. The request is used up
// here, so a second Reset keeps the bar where it is.
void UILoading::Reset() {
    m_mainProcessor.Clear();
    m_subProcessor.Clear();
    if (inputResetProcess()) {
        inputResetProcess() = false;
        // Must be zeroed along with the scale: StepMain never lets this value fall, so the bar
        // would otherwise ease straight back to its old length.
        m_curSimulateProgress = 0.0f;
        SetScale(m_barMain.Get(), {0.0f, 1.0f, 1.0f});
        PlaceEffect(true);
        SetScale(m_barSubCurrent.Get(), {0.0f, 1.0f, 1.0f});
        SetScale(m_barSubTotal.Get(), {0.0f, 1.0f, 1.0f});
        // A value outside the normal range makes the next step differ by more than kTraceStep, so
        // a target of 0 is traced too.
        m_tracedTarget = -1.0f;
        m_tracedSubCurrent = -1.0f;
        m_tracedSubTotal = -1.0f;
    }
    WriteTip(inputTip());
}

// Marking the signal done releases those waiting on WaitForEndAsync, and does so for a direct Hide
// as well as for one from EndRoutine.
void UILoading::Hide() {
    UIBase::Hide();
    m_signal->SetCurrent({});
    m_signal->SetIsDone(true);
    BarAnimation(-1.0f);
}

void UILoading::Update() {
    Step();
}

// The active sub group is the sole record of which view is in use; without that object the main
// bar is stepped.
void UILoading::Step() {
    const engine::GameObject* sub = m_groupSub.Get();
    if (sub != nullptr && sub->activeSelf()) {
        StepSub();
    } else {
        StepMain();
    }
}

// With start 0.2, weight 0.5, previous weight 0.4, current weight 0.8 and progress 0.5, the result
// is 0.2 + 0.5 × (0.4 + 0.5 × 0.4) = 0.5. The clamp turns a smaller new weight into a span of
// zero, so progress cannot pull the target below the previous weight.
float UILoading::target() const {
    const float p = m_mainProcessor.progress();
    return m_startProgress +
           m_startWeight * (m_prevWeight + p * Clamp01(m_curWeight - m_prevWeight));
}

void UILoading::StepMain() {
    const float goal = target();
    // Holds the highest target since the last emptying reset, so a new stage that starts lower
    // does not move the bar back.
    m_curSimulateProgress = std::max(m_curSimulateProgress, goal);
    if (engine::Trace::enabled() && std::fabs(goal - m_tracedTarget) >= kTraceStep) {
        m_tracedTarget = goal;
        engine::Trace::Write("loading_progress", {{"target", goal}});
    }
    const float shown = Clamp01(m_curSimulateProgress);
    MoveScaleX(m_barMain.Get(), shown, EaseFactor());
    const engine::GameObject* panel = m_panelBarAnimation.Get();
    // The exact comparison works because the clamp returns 1.0f itself for values of 1 and above.
    // It tests the target, so the sweep stops while the bar may still be easing.
    if (shown == 1.0f && panel != nullptr && panel->activeSelf()) {
        BarAnimation(0.0f);
    }
    // Runs after MoveScaleX because it reads the scale just written.
    PlaceEffect(false);
}

// Unlike the main bar, these two follow their processor downwards as well. With a start of 0.25, a
// weight of 0.25 and progress 0.4, the total bar heads for 0.35; that value is not clamped, while
// the current bar's is.
void UILoading::StepSub() {
    const float p = m_subProcessor.progress();
    const float current = Clamp01(p);
    const float total = m_subStartProgress + p * m_subCurWeight;
    const float factor = EaseFactor();
    MoveScaleX(m_barSubCurrent.Get(), current, factor);
    MoveScaleX(m_barSubTotal.Get(), total, factor);
    if (engine::Trace::enabled() && (std::fabs(current - m_tracedSubCurrent) >= kTraceStep ||
                                     std::fabs(total - m_tracedSubTotal) >= kTraceStep)) {
        m_tracedSubCurrent = current;
        m_tracedSubTotal = total;
        engine::Trace::Write("loading_progress", {{"current", current}, {"total", total}});
    }
}

// Keeps the effect at the bar's moving end, with x counted from the middle. For a width of 400 and
// a scale of 0.75, x is -200 + 400 × 0.75 = 100. Forcing parks it hidden at the left end until the
// next ordinary step shows it.
void UILoading::PlaceEffect(bool force) {
    engine::Transform* effect = m_effectRun.Get();
    const engine::RectTransform* bar = m_barMain.Get();
    if (effect == nullptr || bar == nullptr) {
        return;
    }
    const float half = bar->rect().width * 0.5f;
    if (force) {
        SetActive(effect->gameObject(), false);
        effect->SetLocalPosition({-half, kEffectY, 0.0f});
        return;
    }
    const float along = Clamp01(bar->transform()->localScale().x);
    effect->SetLocalPosition({-half + 2.0f * half * along, kEffectY, 0.0f});
    SetActive(effect->gameObject(), true);
}

void UILoading::WriteTip(std::string_view tip) {
    engine::Text* text = m_textTip.Get();
    // An unchanged tip is neither set nor traced again.
    if (text == nullptr || text->text() == tip) {
        return;
    }
    text->SetText(std::string(tip));
    if (engine::Trace::enabled()) {
        engine::Trace::Write("loading_tip", {{"tip", tip}});
    }
}

// The keys must match those in WriteFields, or a saved template loses the part on loading.
void UILoading::ReadFields(const engine::TemplateReader& reader) {
    UIBase::ReadFields(reader);
    m_background = reader.GetComponent<engine::Image>("background");
    m_groupMain = reader.GetObject("groupMain");
    m_barMain = reader.GetComponent<engine::RectTransform>("barMain");
    m_textTip = reader.GetComponent<engine::Text>("textTip");
    m_effectRun = reader.GetComponent<engine::Transform>("effectRun");
    m_groupSub = reader.GetObject("groupSub");
    m_barSubCurrent = reader.GetComponent<engine::RectTransform>("barSubCurrent");
    m_barSubTotal = reader.GetComponent<engine::RectTransform>("barSubTotal");
    m_textSubCurrent = reader.GetComponent<engine::Text>("textSubCurrent");
    m_textSubTotal = reader.GetComponent<engine::Text>("textSubTotal");
    m_panelBarAnimation = reader.GetObject("panelBarAnimation");
    m_barAnimation = reader.GetObject("barAnimation");
}

void UILoading::WriteFields(engine::TemplateWriter& writer) const {
    UIBase::WriteFields(writer);
    writer.SetComponent("background", m_background.Get());
    writer.SetObject("groupMain", m_groupMain.Get());
    writer.SetComponent("barMain", m_barMain.Get());
    writer.SetComponent("textTip", m_textTip.Get());
    writer.SetComponent("effectRun", m_effectRun.Get());
    writer.SetObject("groupSub", m_groupSub.Get());
    writer.SetComponent("barSubCurrent", m_barSubCurrent.Get());
    writer.SetComponent("barSubTotal", m_barSubTotal.Get());
    writer.SetComponent("textSubCurrent", m_textSubCurrent.Get());
    writer.SetComponent("textSubTotal", m_textSubTotal.Get());
    writer.SetObject("panelBarAnimation", m_panelBarAnimation.Get());
    writer.SetObject("barAnimation", m_barAnimation.Get());
}

// This and the accessors below return null when the handle is empty, so callers need to check.
engine::RectTransform* UILoading::barMain() const {
    return m_barMain.Get();
}

engine::RectTransform* UILoading::barSubCurrent() const {
    return m_barSubCurrent.Get();
}

engine::RectTransform* UILoading::barSubTotal() const {
    return m_barSubTotal.Get();
}

engine::Text* UILoading::textTip() const {
    return m_textTip.Get();
}

engine::Text* UILoading::textSubCurrent() const {
    return m_textSubCurrent.Get();
}

engine::Text* UILoading::textSubTotal() const {
    return m_textSubTotal.Get();
}

engine::Transform* UILoading::effectRun() const {
    return m_effectRun.Get();
}

engine::GameObject* UILoading::groupMain() const {
    return m_groupMain.Get();
}

engine::GameObject* UILoading::groupSub() const {
    return m_groupSub.Get();
}

engine::RectTransform* UILoading::groupMainRect() const {
    return m_groupMainRect.Get();
}

engine::GameObject* UILoading::panelBarAnimation() const {
    return m_panelBarAnimation.Get();
}

engine::GameObject* UILoading::barAnimation() const {
    return m_barAnimation.Get();
}
