#pragma once

#include <chrono>

namespace engine {

/// Where frame time comes from. Seconds since the clock started.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
    /// Waits (or steps) to the start of the next frame and returns its time.
    /// frameSeconds is the target frame length; 0 or less means as fast as possible.
    virtual double NextFrame(double frameSeconds) = 0;
};

/// Real time, paced at the target frame rate.
class RealClock final : public Clock {
public:
    RealClock();
    double Now() const override;
    double NextFrame(double frameSeconds) override;

private:
    std::chrono::steady_clock::time_point m_start;
    double m_lastFrame = 0.0;
};

/// Time that moves only when told: each frame advances by the frame step (the target
/// frame length unless set), and Advance adds time between frames. Never sleeps.
class SimulatedClock final : public Clock {
public:
    double Now() const override { return m_now; }
    double NextFrame(double frameSeconds) override;
    /// 0 returns to the target frame length (1/60 s when there is no target).
    void SetFrameStep(double seconds) { m_step = seconds; }
    void Advance(double seconds) { m_now += seconds; }

private:
    double m_now = 0.0;
    double m_step = 0.0;
};

}  // namespace engine
