/*
 * Advances a normalised factor frame by frame and hands its eased value to the derived tween's
 * OnUpdate. Every value goes out through Sample, whether it comes from Update, Play,
 * ResetToBeginning or Launch. The template Begin in the header calls Reset, then the caller's
 * setup, then Launch, so setup's values are in place before the first sample. m_started ties the
 * start time to the first Update after a reset; m_forward gives the sign of each step.
 */
#include "engine/ui/tween/Tweener.h"

#include <algorithm>
#include <cmath>

#include "engine/loop/Time.h"
#include "engine/scene/TemplateFields.h"

namespace engine {
namespace {

double Now(bool unscaled) {
    return unscaled ? static_cast<double>(Time::unscaledTime()) : Time::timeAsDouble();
}

}  // namespace

ENGINE_DEFINE_ABSTRACT_COMPONENT(Tweener, Behaviour)

void Tweener::SetDuration(float seconds) {
    m_duration = std::max(0.0f, seconds);
}

// Factor change per second: a duration of 0.5 gives 2, or -2 in reverse. The 1000 stands in for a
// zero duration and avoids dividing by zero.
float Tweener::amountPerDelta() const {
    const float amount = m_duration > 0.0f ? 1.0f / m_duration : 1000.0f;
    return m_forward ? amount : -amount;
}

void Tweener::Sample(float factor, bool isFinished) {
    const float f = std::clamp(factor, 0.0f, 1.0f);
    OnUpdate(Easing::Evaluate(m_method, 0.0f, 1.0f, f), isFinished);
}

// Leaves m_started alone, so a delay already waited out is not waited for again when the direction
// changes.
void Tweener::Play(bool forward) {
    m_forward = forward;
    SetEnabled(true);
    Sample(m_factor, false);
}

void Tweener::ResetToBeginning() {
    m_started = false;
    m_factor = m_forward ? 0.0f : 1.0f;
    Sample(m_factor, false);
}

// Delay, method, ignoreTimeScale and group are kept, so a reused component carries them over
// unless setup changes them.
void Tweener::Reset(float duration) {
    m_started = false;
    m_duration = std::max(0.0f, duration);
    m_factor = 0.0f;
    m_forward = true;
    m_style = Style::Once;
    m_onFinished.RemoveAllListeners();
}

void Tweener::Launch() {
    if (m_duration <= 0.0f) {
        m_factor = 1.0f;
        Sample(1.0f, true);
        SetEnabled(false);
        return;
    }
    SetEnabled(true);
    Sample(0.0f, false);
}

void Tweener::Update() {
    const double now = Now(m_ignoreTimeScale);
    const float delta = m_ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
    if (!m_started) {
        // Counted from the start of this frame: the tween was begun during the last one.
        m_started = true;
        m_startTime = now - delta + m_delay;
    }
    if (now < m_startTime) {
        return;
    }
    // The frame in which the delay ends counts only its part after the delay.
    const float step = std::min(delta, static_cast<float>(now - m_startTime));
    m_factor += amountPerDelta() * step;
    // Loop keeps the overshoot: 1.25 becomes 0.25, and in reverse -0.25 becomes 0.75, because
    // floor(-0.25) is -1.
    if (m_style == Style::Loop) {
        if (m_factor > 1.0f || m_factor < 0.0f) {
            m_factor -= std::floor(m_factor);
        }
    } else if (m_style == Style::PingPong) {
        // The overshoot is reflected back from the end: 1.25 becomes 0.75 and runs backwards,
        // -0.25 becomes 0.25 and runs forwards.
        if (m_factor > 1.0f) {
            m_factor = 1.0f - (m_factor - std::floor(m_factor));
            m_forward = !m_forward;
        } else if (m_factor < 0.0f) {
            m_factor = -m_factor;
            m_factor -= std::floor(m_factor);
            m_forward = !m_forward;
        }
    }
    // Frame times add up with rounding errors; an end within them is the end.
    constexpr float kEndTolerance = 1e-5f;
    const bool finished = m_style == Style::Once &&
                          (m_duration <= 0.0f || (m_forward ? m_factor >= 1.0f - kEndTolerance
                                                            : m_factor <= kEndTolerance));
    if (!finished) {
        Sample(m_factor, false);
        return;
    }
    m_factor = m_forward ? 1.0f : 0.0f;
    Sample(m_factor, true);
    // Disabled before the listeners run; in the other order this call would stop a tween that a
    // listener had just restarted.
    SetEnabled(false);
    m_onFinished.Invoke();
}

void Tweener::ReadFields(const TemplateReader& reader) {
    SetDuration(reader.GetFloat("duration", m_duration));
    m_delay = reader.GetFloat("delay", m_delay);
    m_method = reader.GetInt("method", m_method);
    const int style = reader.GetInt("style", static_cast<int>(m_style));
    // A style number outside 0 to 2 would be no enumerator, so the present style stays.
    m_style = style >= 0 && style <= 2 ? static_cast<Style>(style) : m_style;
    m_ignoreTimeScale = reader.GetBool("ignoreTimeScale", m_ignoreTimeScale);
    m_tweenGroup = reader.GetInt("tweenGroup", m_tweenGroup);
    m_onFinished.Read(reader, "onFinished");
}

void Tweener::WriteFields(TemplateWriter& writer) const {
    writer.SetFloat("duration", m_duration);
    writer.SetFloat("delay", m_delay);
    writer.SetInt("method", m_method);
    writer.SetInt("style", static_cast<int>(m_style));
    writer.SetBool("ignoreTimeScale", m_ignoreTimeScale);
    writer.SetInt("tweenGroup", m_tweenGroup);
    m_onFinished.Write(writer, "onFinished");
}

}  // namespace engine
