#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace netbench {

/// The peer of the receive benchmarks: accepts one connection on 127.0.0.1 and writes
/// frames (2-byte big-endian length, then a body of 'm's) of one body size into it as fast
/// as the connection takes them, until the connection fails or this goes.
class LoopbackSender {
public:
    explicit LoopbackSender(size_t bodySize);
    ~LoopbackSender();
    LoopbackSender(const LoopbackSender&) = delete;
    LoopbackSender& operator=(const LoopbackSender&) = delete;

    int port() const { return m_port; }

private:
    void Run(const std::vector<uint8_t>& block);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_connection{-1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace netbench
