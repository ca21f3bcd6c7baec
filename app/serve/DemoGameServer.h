#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

/// What the demo game server has seen since it started.
struct DemoGameCounts {
    int connections = 0;
    int logins = 0;  ///< accepted logins
    int echoes = 0;
    int pushes = 0;  ///< news messages sent
    int logouts = 0;
    int unknown = 0;    ///< error replies to unknown message ids
    int malformed = 0;  ///< connections closed for a malformed frame
};

/// A TCP server on 127.0.0.1 for the demo game: frames of a 2-byte big-endian body length
/// and the body, with the small message set of DemoGameProtocol.h (docs/dev-server.md).
/// One I/O thread of its own serves every connection.
class DemoGameServer {
public:
    using LogLine = std::function<void(const std::string& line)>;

    DemoGameServer();
    /// Stops first.
    ~DemoGameServer();
    DemoGameServer(const DemoGameServer&) = delete;
    DemoGameServer& operator=(const DemoGameServer&) = delete;

    /// Listens on 127.0.0.1:port (0: a free port, see port()) and starts its thread. false,
    /// with error set, when the port cannot be bound or it was started before.
    bool Start(int port, std::string* error = nullptr);
    /// Closes the listener and every connection, and joins the thread. Harmless to call twice.
    void Stop();
    /// The bound port; 0 before Start.
    int port() const { return m_port; }

    /// Where its log lines ("game: ...") go; by default the engine log at information level.
    /// Before Start; called on the server's thread.
    void SetLog(LogLine log);
    /// Time between a login reply and the first news message, and between news messages.
    /// Before Start; 200 ms unless set.
    void SetPushInterval(std::chrono::milliseconds interval);

    /// Any thread.
    DemoGameCounts counts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
};
