#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/serve/ResourceFault.h"

/// What the resource server answered for one path.
struct PathCount {
    int requests = 0;
    /// Body bytes the answers carried (after cuts; 0 for HEAD and stalls).
    int64_t bytes = 0;
};

/// The development resource server: serves a folder (a packed release's server tree) over
/// HTTP on 127.0.0.1 to GET and HEAD, with single byte ranges, and answers
/// GET /dev/gameserver with where the demo game server listens. Every request is counted by
/// path and logged as one line "METHOD PATH STATUS BYTES", plus " [fault: ...]" when a fault
/// rule changed the answer. Faults can be added, removed and cleared from any thread while
/// it runs (docs/dev-server.md).
class DevResourceServer {
public:
    using LogLine = std::function<void(const std::string& line)>;

    explicit DevResourceServer(std::filesystem::path root);
    /// Stops first.
    ~DevResourceServer();
    DevResourceServer(const DevResourceServer&) = delete;
    DevResourceServer& operator=(const DevResourceServer&) = delete;

    /// Binds 127.0.0.1:port (0: a free port, see port()) and serves on threads of its own.
    /// false, with error set, when the root is not a folder, the port cannot be bound or it
    /// was started before.
    bool Start(int port, std::string* error = nullptr);
    /// Lets stalled and delayed requests go, closes idle keep-alive connections, stops
    /// serving and joins its threads. Harmless to call twice.
    void Stop();
    /// The bound port; 0 before Start.
    int port() const;

    /// Where the request lines go; by default the engine log at information level. Set it
    /// before Start: it is called on the server's threads, one at a time or together.
    void SetLog(LogLine log);
    /// The port GET /dev/gameserver announces on 127.0.0.1; 0 (the default) answers 404.
    /// Any thread.
    void SetGameServerPort(int port);

    /// Adds a fault rule (FaultTable: first match in the order added wins) and returns its
    /// id, never 0. Any thread.
    int AddFault(PathMatch match, std::string pattern, ResourceFault fault);
    /// false when the rule is gone already (removed, or a one-shot rule used). Any thread.
    bool RemoveFault(int id);
    void ClearFaults();

    /// Every path requested so far (decoded, no query) with its counts. Any thread.
    std::map<std::string, PathCount> RequestCounts() const;
    /// Requests for this exact path so far.
    int RequestCount(const std::string& path) const;
    void ResetCounts();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
