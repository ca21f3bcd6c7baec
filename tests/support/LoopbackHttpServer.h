#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

namespace testsupport {

/// A latch that handlers wait on to hold a response back until the test lets it go.
class Gate {
public:
    void Open();
    bool isOpen() const;
    /// true once open; false when max passed first.
    bool Wait(std::chrono::milliseconds max) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open = false;
};

/// A cpp-httplib server on 127.0.0.1 and an ephemeral port, in a thread of the test. Routes
/// are added through server() before Start(). Every request is counted by path before it is
/// routed, so a count read after the client saw its answer is exact. Stop() (or the
/// destructor) opens the gate first, so no held-back handler keeps the server from stopping.
class LoopbackHttpServer {
public:
    LoopbackHttpServer() = default;
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    httplib::Server& server() { return m_server; }
    Gate& gate() { return m_gate; }
    void Start();
    /// Adds GET path: a chunked body of "piece"s until the client goes away (ended is then
    /// set) or the gate opens. Before Start().
    void ServeEndless(const std::string& path, std::atomic<bool>& ended);
    /// Runs hook on the server's thread for every request once it is counted, before it is
    /// routed; it may block to hold the answer back. Before Start().
    void OnRequest(std::function<void(const httplib::Request&)> hook);
    void Stop();

    int port() const { return m_port; }
    /// "http://127.0.0.1:<port><path>"
    std::string Url(std::string_view path) const;
    int RequestCount(const std::string& path) const;
    int TotalRequests() const;

private:
    httplib::Server m_server;
    Gate m_gate;
    std::function<void(const httplib::Request&)> m_onRequest;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_counts;
};

}  // namespace testsupport
