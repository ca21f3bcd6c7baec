#pragma once

#include <memory>

#include "engine/core/Delegate.h"

#include "ui/UIBase.h"
#include "util/WaitForSignal.h"

/// A full-screen black fade, named "UIBlackFade", on real time. A fade-out (from black)
/// hides the window when it ends and completes once; a fade-in (to black) stays shown and
/// completes again on every frame until the window is hidden or replayed. Main thread only.
class UIBlackFade : public UIBase {
    ENGINE_COMPONENT(UIBlackFade)

public:
    using Action = engine::Delegate<void()>;

    // Request fields, the current client's; ResetInput gives them these values.
    /// Seconds; initially 1.
    static float& inputDurationTime();
    /// true: from black to clear; false (initially): from clear to black.
    static bool& inputFadeOut();
    static Action& inputCallback();
    /// One signal per client, made not done by ResetInput and done at the end of a fade.
    static const std::shared_ptr<WaitForSignal>& outputSignal();

    static void ResetInput();
    /// Fades over duration seconds; callback runs at the end (for a fade-in, every frame
    /// from then on while shown). Returns outputSignal.
    static std::shared_ptr<WaitForSignal> Play(float duration, bool fadeOut, Action callback);

    void Reset() override;

    /// Real seconds since start-up when the fade began.
    float startTime() const { return m_startTime; }

protected:
    void Update() override;

private:
    void Step();

    float m_startTime = 0.0f;
};
