/*
 * Plays the splash as a routine on the window itself and reports its end through a signal.
 * WaitDone starts the routine and returns the signal, which SplashRoutine completes after the
 * fade.
 */
#include "ui/UISplash.h"

#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"

#include "ui/UIManager.h"

ENGINE_DEFINE_COMPONENT(UISplash, UIBase)

std::shared_ptr<WaitForSignal> UISplash::WaitDone() {
    auto signal = std::make_shared<WaitForSignal>();
    auto* splash = dynamic_cast<UISplash*>(UIManager::Find(StaticType().name));
    // A hidden splash can run no routine, and nothing else would complete the signal.
    if (splash == nullptr || !splash->gameObject()->activeInHierarchy()) {
        signal->SetIsDone(true);
        return signal;
    }
    const engine::RoutineHandle routine = splash->StartRoutine(splash->SplashRoutine(signal));
    // If the routine ended inside StartRoutine, it has already cleared the signal's current
    // routine, and setting it here would put a finished one back.
    if (!signal->isDone()) {
        signal->SetCurrent(routine);
    }
    return signal;
}

// The signal is taken by value, so the suspended routine keeps its own share of it.
engine::Routine UISplash::SplashRoutine(std::shared_ptr<WaitForSignal> signal) {
    engine::CanvasGroup* group = cacheCanvasGroup;
    if (group != nullptr) {
        group->SetAlpha(1.0f);
    }
    co_await engine::WaitForSeconds{duration};
    float left = fadeOutTime;
    while (left > 0.0f) {
        if (group != nullptr) {
            // With fadeOutTime 0.5 and frames of 0.125 seconds the alpha goes 1, 0.75, 0.5, 0.25.
            // A fadeOutTime of 0 never enters the loop, so it is never the divisor.
            group->SetAlpha(left / fadeOutTime);
        }
        left -= engine::Time::deltaTime();
        co_await engine::NextFrame{};
    }
    signal->SetCurrent({});
    signal->SetIsDone(true);
    Hide();
}

void UISplash::ReadFields(const engine::TemplateReader& reader) {
    UIBase::ReadFields(reader);
    image = reader.GetComponent<engine::Image>("image");
    duration = reader.GetFloat("duration", duration);
    fadeOutTime = reader.GetFloat("fadeOutTime", fadeOutTime);
}

void UISplash::WriteFields(engine::TemplateWriter& writer) const {
    UIBase::WriteFields(writer);
    writer.SetComponent("image", image.Get());
    writer.SetFloat("duration", duration);
    writer.SetFloat("fadeOutTime", fadeOutTime);
}
