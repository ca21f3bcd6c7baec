#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace engine {

class IoInFlight;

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
/// frame length unless set), and Advance adds time between frames. It never sleeps, except
/// that while I/O it watches is in flight a frame advances no more than the real time since
/// the previous one, waiting for a completion for up to one step of real time: game time
/// jumps ahead while the game only waits for time, never while it waits for I/O.
class SimulatedClock final : public Clock {
public:
    SimulatedClock();
    ~SimulatedClock() override;
    double Now() const override { return m_now; }
    double NextFrame(double frameSeconds) override;
    /// 0 returns to the target frame length (1/60 s when there is no target).
    void SetFrameStep(double seconds) { m_step = seconds; }
    void Advance(double seconds) { m_now += seconds; }
    /// The I/O frames must not run ahead of (the runtime gives its client's); none: jumps
    /// always.
    void WatchIo(std::shared_ptr<IoInFlight> io);

private:
    double m_now = 0.0;
    double m_step = 0.0;
    std::shared_ptr<IoInFlight> m_io;
    /// Real time when the previous frame started, and the I/O news seen by then.
    std::chrono::steady_clock::time_point m_lastFrame;
    uint64_t m_seen = 0;
};

}  // namespace engine
