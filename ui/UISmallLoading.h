#pragma once

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"

#include "ui/UIBase.h"

namespace engine {
class Transform;
}

/// The small spinner shown while a short request is pending, named "UISmallLoading": it
/// is invisible for its first second, spins clockwise, and hides itself after showTime.
/// Real time throughout. Main thread only.
class UISmallLoading : public UIBase {
    ENGINE_COMPONENT(UISmallLoading)

public:
    using Action = engine::Delegate<void()>;

    /// Called at every hide until the next BeginWithAction replaces it. The current
    /// client's, as showTime is.
    static Action& onFinished();
    /// Seconds after which the spinner hides itself; initially 25.
    static float& showTime();
    /// Degrees per second about the spinner's own z axis (negative: clockwise).
    static constexpr float RotateSpeed = -500.0f;
    /// Seconds before the spinner becomes visible.
    static constexpr float DelayShowTime = 1.0f;

    /// Stores both; shows the spinner unless it is shown (its timer then keeps running).
    static void BeginWithAction(Action finished, float time);
    /// BeginWithAction(none, 25).
    static void Begin();
    static void End();

    void Reset() override;
    void Hide() override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

    engine::Transform* rotateTarget() const;
    float elapsedTime() const { return m_elapsedTime; }

protected:
    void Update() override;

private:
    engine::Handle<engine::Transform> m_rotateTarget;
    float m_elapsedTime = 0.0f;
};
