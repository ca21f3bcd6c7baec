#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace servetest {

/// A plain blocking TCP client on 127.0.0.1 whose reads all end by a deadline, so a test
/// sees exactly which bytes a server sent and when it closed.
class LoopbackSocket {
public:
    explicit LoopbackSocket(int port);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool connected() const { return m_fd >= 0; }
    bool Send(std::string_view bytes);
    bool Send(const std::vector<uint8_t>& bytes);
    /// Exactly count bytes, or nullopt when the peer closed or the time ran out first.
    std::optional<std::vector<uint8_t>> ReadExactly(size_t count, std::chrono::milliseconds max);
    /// Everything until the peer closes; nullopt when the time runs out first.
    std::optional<std::string> ReadUntilClosed(std::chrono::milliseconds max);
    /// Whatever arrives within the time (empty when nothing does, or the peer closed).
    std::string ReadFor(std::chrono::milliseconds time);
    /// One frame of the game protocol (2-byte big-endian length, then the body): the body.
    std::optional<std::vector<uint8_t>> ReadFrame(std::chrono::milliseconds max);
    /// true when the peer closes (or resets) within the time with nothing more to read.
    bool WaitClosed(std::chrono::milliseconds max);

private:
    enum class Got { Bytes, Closed, Timeout };
    Got ReadSome(std::string& into, std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
};

}  // namespace servetest
