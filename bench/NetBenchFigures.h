#pragma once

#include <cstdint>
#include <ctime>

#include <benchmark/benchmark.h>

namespace netbench {

/// The CPU time every thread of the process has used since construction.
class ProcessCpu {
public:
    ProcessCpu() : m_start(Now()) {}
    double secondsUsed() const { return Now() - m_start; }

private:
    static double Now() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    double m_start;
};

/// The figures of a receive benchmark: items (messages), receive calls per message (when
/// reads is not negative) and the whole process's CPU nanoseconds per message.
inline void SetCounters(benchmark::State& state, uint64_t messages, int64_t reads,
                        const ProcessCpu& cpu) {
    state.SetItemsProcessed(static_cast<int64_t>(messages));
    const double perMessage = messages > 0 ? 1.0 / static_cast<double>(messages) : 0.0;
    if (reads >= 0) {
        state.counters["recv_calls_per_msg"] = static_cast<double>(reads) * perMessage;
    }
    state.counters["process_cpu_ns_per_msg"] = cpu.secondsUsed() * 1e9 * perMessage;
}

}  // namespace netbench
