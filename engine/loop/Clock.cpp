#include "engine/loop/Clock.h"

#include <algorithm>
#include <thread>

#include "engine/loop/IoInFlight.h"

namespace engine {

RealClock::RealClock() : m_start(std::chrono::steady_clock::now()) {}

double RealClock::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

double RealClock::NextFrame(double frameSeconds) {
    if (frameSeconds > 0.0) {
        const double deadline = m_lastFrame + frameSeconds;
        const double now = Now();
        if (now < deadline) {
            std::this_thread::sleep_for(std::chrono::duration<double>(deadline - now));
        }
    }
    // A frame that overran starts the next deadline from now, not from the missed one.
    m_lastFrame = std::max(Now(), m_lastFrame);
    return m_lastFrame;
}

SimulatedClock::SimulatedClock() : m_lastFrame(std::chrono::steady_clock::now()) {}

SimulatedClock::~SimulatedClock() = default;

void SimulatedClock::WatchIo(std::shared_ptr<IoInFlight> io) {
    m_io = std::move(io);
    m_seen = m_io ? m_io->generation() : 0;
}

double SimulatedClock::NextFrame(double frameSeconds) {
    using std::chrono::steady_clock;
    double step = m_step;
    if (step <= 0.0) {
        step = frameSeconds > 0.0 ? frameSeconds : 1.0 / 60.0;
    }
    if (m_io && m_io->count() > 0) {
        // A request, a file read or a connection attempt is in flight: its time-outs run in
        // real time, and a game that jumped ahead would see them as far too slow.
        const auto deadline = m_lastFrame + std::chrono::duration_cast<steady_clock::duration>(
                                                std::chrono::duration<double>(step));
        m_io->WaitForChange(m_seen, deadline);
        const double real =
            std::chrono::duration<double>(steady_clock::now() - m_lastFrame).count();
        step = std::clamp(real, 0.0, step);
    }
    if (m_io) {
        m_seen = m_io->generation();
    }
    m_lastFrame = steady_clock::now();
    m_now += step;
    return m_now;
}

}  // namespace engine
