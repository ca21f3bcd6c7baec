/*
 * Fades a black window by driving its canvas group's alpha from a request kept in per-client
 * state. Play fills in the request and asks UIManager for the window; Reset then starts the clock,
 * and Step runs once there and again on each Update until the duration is over.
 */
#include "ui/UIBlackFade.h"

#include <algorithm>

#include "engine/core/StateStore.h"
#include "engine/loop/Time.h"
#include "engine/ui/CanvasGroup.h"

#include "ui/UIManager.h"

ENGINE_DEFINE_COMPONENT(UIBlackFade, UIBase)

namespace {

struct UIBlackFadeState {
    float inputDurationTime = 1.0f;
    bool inputFadeOut = false;
    UIBlackFade::Action inputCallback;
    const std::shared_ptr<WaitForSignal> outputSignal = std::make_shared<WaitForSignal>();
};

UIBlackFadeState& State() {
    return engine::StateStore::Current().Get<UIBlackFadeState>();
}

}  // namespace

float& UIBlackFade::inputDurationTime() {
    return State().inputDurationTime;
}

bool& UIBlackFade::inputFadeOut() {
    return State().inputFadeOut;
}

UIBlackFade::Action& UIBlackFade::inputCallback() {
    return State().inputCallback;
}

const std::shared_ptr<WaitForSignal>& UIBlackFade::outputSignal() {
    return State().outputSignal;
}

void UIBlackFade::ResetInput() {
    inputDurationTime() = 1.0f;
    inputFadeOut() = false;
    inputCallback() = {};
    outputSignal()->SetIsDone(false);
}

std::shared_ptr<WaitForSignal> UIBlackFade::Play(float duration, bool fadeOut, Action callback) {
    // Clears the shared signal too, so someone still waiting on an earlier fade now waits for this
    // one.
    ResetInput();
    inputDurationTime() = duration;
    inputFadeOut() = fadeOut;
    inputCallback() = std::move(callback);
    // Comes after the request is written, because the window reads those fields when it starts.
    UIManager::ShowAsync<UIBlackFade>();
    return outputSignal();
}

void UIBlackFade::Reset() {
    m_startTime = engine::Time::realtimeSinceStartup();
    Step();
}

void UIBlackFade::Update() {
    Step();
}

void UIBlackFade::Step() {
    const float t = engine::Time::realtimeSinceStartup() - m_startTime;
    const float from = inputFadeOut() ? 1.0f : 0.0f;
    const float to = inputFadeOut() ? 0.0f : 1.0f;
    // A duration of zero or less counts as complete, which also avoids the division. A fade-out of
    // 2 s at 0.5 s gives 0.25, hence alpha 0.75.
    const float along =
        inputDurationTime() > 0.0f ? std::clamp(t / inputDurationTime(), 0.0f, 1.0f) : 1.0f;
    if (cacheCanvasGroup != nullptr) {
        cacheCanvasGroup->SetAlpha(from + (to - from) * along);
    }
    if (t < inputDurationTime()) {
        return;
    }
    // Hiding and signalling both precede the callback. If it calls Play, the new fade is neither
    // hidden nor marked done by this one.
    if (inputFadeOut()) {
        Hide();
    }
    outputSignal()->SetIsDone(true);
    // A copy: the callback may start the next fade.
    if (const Action callback = inputCallback()) {
        callback();
    }
}
