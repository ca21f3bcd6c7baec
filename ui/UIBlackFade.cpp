#include "ui/UIBlackFade.h"

#include <algorithm>

#include "engine/loop/Time.h"
#include "engine/ui/CanvasGroup.h"

#include "ui/UIManager.h"

ENGINE_DEFINE_COMPONENT(UIBlackFade, UIBase)

void UIBlackFade::ResetInput() {
    inputDurationTime = 1.0f;
    inputFadeOut = false;
    inputCallback = {};
    outputSignal->SetIsDone(false);
}

std::shared_ptr<WaitForSignal> UIBlackFade::Play(float duration, bool fadeOut, Action callback) {
    ResetInput();
    inputDurationTime = duration;
    inputFadeOut = fadeOut;
    inputCallback = std::move(callback);
    UIManager::ShowAsync<UIBlackFade>();
    return outputSignal;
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
    const float from = inputFadeOut ? 1.0f : 0.0f;
    const float to = inputFadeOut ? 0.0f : 1.0f;
    const float along =
        inputDurationTime > 0.0f ? std::clamp(t / inputDurationTime, 0.0f, 1.0f) : 1.0f;
    if (cacheCanvasGroup != nullptr) {
        cacheCanvasGroup->SetAlpha(from + (to - from) * along);
    }
    if (t < inputDurationTime) {
        return;
    }
    if (inputFadeOut) {
        Hide();
    }
    outputSignal->SetIsDone(true);
    if (inputCallback) {
        inputCallback();
    }
}
