#include "engine/loop/Clock.h"

#include <algorithm>
#include <thread>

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

double SimulatedClock::NextFrame(double frameSeconds) {
    double step = m_step;
    if (step <= 0.0) {
        step = frameSeconds > 0.0 ? frameSeconds : 1.0 / 60.0;
    }
    m_now += step;
    return m_now;
}

}  // namespace engine
