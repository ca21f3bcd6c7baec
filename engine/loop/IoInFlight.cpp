/*
 * Counts a client's running I/O in an atomic and keeps a separate generation number under a mutex,
 * so the simulated clock can sleep until something ends or is announced.
 */
#include "engine/loop/IoInFlight.h"

#include "engine/core/StateStore.h"

namespace engine {
namespace {

struct IoInFlightState {
    std::shared_ptr<IoInFlight> io = std::make_shared<IoInFlight>();
};

}  // namespace

const std::shared_ptr<IoInFlight>& IoInFlight::Current() {
    return StateStore::Current().Get<IoInFlightState>().io;
}

IoInFlight::Token IoInFlight::Begin() {
    m_count.fetch_add(1, std::memory_order_acq_rel);
    return Token(shared_from_this());
}

void IoInFlight::EndOne() {
    m_count.fetch_sub(1, std::memory_order_acq_rel);
    Notify();
}

void IoInFlight::Notify() {
    {
        // Changed under the waiter's mutex: a change between its test and its sleep would
        // otherwise go unnoticed until the deadline.
        std::lock_guard lock(m_mutex);
        ++m_generation;
    }
    m_changed.notify_all();
}

uint64_t IoInFlight::generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void IoInFlight::WaitForChange(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, deadline, [&] { return m_generation != seen; });
}

}  // namespace engine
