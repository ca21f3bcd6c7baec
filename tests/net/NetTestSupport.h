#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/types.h>

#include "engine/loop/Runtime.h"

#include "net/TcpClient.h"
#include "tests/support/LogCapture.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view text);
std::string ToText(std::span<const uint8_t> bytes);
/// A frame as the wire carries it: the 2-byte big-endian length, then the body.
Bytes Frame(const Bytes& body);
Bytes Frame(std::string_view body);
Bytes Concat(std::initializer_list<Bytes> parts);
std::string Hex(const Bytes& bytes);

/// The loopback peer (tests/net/tcp_peer.py) as a child process, bound to an ephemeral
/// port on 127.0.0.1 or ::1. Killed by its pid when this goes.
class PeerProcess {
public:
    explicit PeerProcess(const std::string& host = "127.0.0.1");
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int port() const { return m_port; }
    /// Waits for this line among the peer's event lines ("accept 1", "eof 1", ...).
    bool WaitLine(const std::string& line, std::chrono::milliseconds timeout);

private:
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_pending;
    int m_port = 0;
};

/// The body of a peer command frame: "C" + JSON (tcp_peer.py describes the fields).
Bytes Command(const Bytes& raw, int chunk = 0, double gap = 0.0, const std::string& then = "stay",
              int repeat = 1);
/// A command whose answer starts with a frame of a big-byte body: the letters a to z over
/// and over.
Bytes BigCommand(int big, const Bytes& raw, int chunk, double gap);
/// That body.
Bytes Letters(size_t size);
/// The body of an echo frame: "E" + text.
Bytes Echo(std::string_view text);

/// Waits (without ticking) until done() or the time is up.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
/// Waits until a handler posted to the I/O thread behind every completion it had ready or
/// running has run: whatever those completions were to report or queue, they have. The
/// marker for "nothing more comes of what already happened".
bool FlushIoThread(std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// A runtime on the simulated clock with a client whose callbacks record what they get.
class NetTest : public ::testing::Test {
protected:
    NetTest();
    ~NetTest() override;

    /// Ticks frames, sleeping briefly between them, until done() or the time is up.
    bool TickUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Waits (without ticking) until the client has n events queued.
    bool WaitQueued(GameNet::TcpClient& client, int n,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// A client recording into events(): "connected", "failed", "recv:BODY", "disconnected".
    GameNet::TcpClient* MakeClient(const std::string& name = "test");
    /// Connects and ticks until the connected callback ran.
    bool ConnectTo(GameNet::TcpClient& client, const std::string& host, int port);
    /// Lines of the log that start with prefix.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
    size_t CountEvents(const std::string& event) const;

    testsupport::LogCapture m_log;
    std::unique_ptr<engine::Runtime> m_runtime;
    std::vector<std::string> m_events;
};

}  // namespace nettest
