#pragma once

#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/tween/Easing.h"

namespace engine {

/// Base of the tween components: drives a factor from 0 to 1 (forward) or 1 to 0 (reverse)
/// over duration seconds, after delay seconds, and hands each member the eased factor.
///
/// Timing: the tween runs while it is enabled (disabling pauses it). Its clock starts
/// with the frame after it is reset (Begin, ResetToBeginning), waits delay seconds (game
/// time, or real time with ignoreTimeScale), then moves the factor by the time passed ÷
/// duration, frame by frame. Once: at the end the last value is set, the tween disables itself,
/// then onFinished fires (a listener may restart it). Loop: the factor wraps around. PingPong: it
/// turns at each end. A duration of 0 finishes on its first step.
class Tweener : public Behaviour {
    ENGINE_COMPONENT(Tweener)

public:
    enum class Style { Once = 0, Loop = 1, PingPong = 2 };

    /// Seconds.
    float duration() const { return m_duration; }
    void SetDuration(float seconds);
    float delay() const { return m_delay; }
    void SetDelay(float seconds) { m_delay = seconds; }
    /// An easing number (Ease); Linear by default.
    int method() const { return m_method; }
    void SetMethod(int method) { m_method = method; }
    void SetMethod(Ease ease) { m_method = static_cast<int>(ease); }
    Style style() const { return m_style; }
    void SetStyle(Style style) { m_style = style; }
    bool ignoreTimeScale() const { return m_ignoreTimeScale; }
    void SetIgnoreTimeScale(bool value) { m_ignoreTimeScale = value; }
    int tweenGroup() const { return m_tweenGroup; }
    void SetTweenGroup(int group) { m_tweenGroup = group; }
    UIEvent<>& onFinished() { return m_onFinished; }

    /// The factor before easing, 0 to 1.
    float tweenFactor() const { return m_factor; }
    /// Forward when positive.
    float amountPerDelta() const;
    bool isForward() const { return m_forward; }

    /// Sets the value for that factor (eased); finished tells the member it is the end.
    void Sample(float factor, bool isFinished);
    void PlayForward() { Play(true); }
    void PlayReverse() { Play(false); }
    /// Runs in that direction from where the factor is; shows that place at once.
    void Play(bool forward);
    /// Runs in the other direction.
    void Toggle() { Play(!m_forward); }
    /// Back to the start of the current direction (value set at once); starts again on its
    /// next update.
    void ResetToBeginning();

    /// Finds or adds a T on the object, resets it (once, from the start, forward, no
    /// run-time finished listeners), lets setup set its values, and enables it. A duration
    /// of 0 or less sets the end value at once and disables the tween without calling
    /// onFinished.
    template <typename T, typename Setup>
    static T* Begin(GameObject* object, float duration, Setup&& setup) {
        if (object == nullptr) {
            return nullptr;
        }
        T* tween = object->GetComponent<T>();
        if (tween == nullptr) {
            tween = object->AddComponent<T>();
        }
        if (tween != nullptr) {
            tween->Reset(duration);
            setup(*tween);
            tween->Launch();
        }
        return tween;
    }
    template <typename T>
    static T* Begin(GameObject* object, float duration) {
        return Begin<T>(object, duration, [](T&) {});
    }

    virtual void SetStartToCurrentValue() {}
    virtual void SetEndToCurrentValue() {}
    virtual void SetCurrentValueToStart() {}
    virtual void SetCurrentValueToEnd() {}

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    /// The member's step: factor is eased (usually 0 to 1; back and elastic curves pass
    /// beyond).
    virtual void OnUpdate(float factor, bool isFinished) = 0;
    void Update() override;

private:
    void Reset(float duration);
    void Launch();

    float m_duration = 1.0f;
    float m_delay = 0.0f;
    int m_method = static_cast<int>(Ease::Linear);
    Style m_style = Style::Once;
    bool m_ignoreTimeScale = true;
    int m_tweenGroup = 0;
    UIEvent<> m_onFinished;

    float m_factor = 0.0f;
    bool m_forward = true;
    bool m_started = false;
    double m_startTime = 0.0;
};

}  // namespace engine
