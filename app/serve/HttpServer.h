#pragma once

#include <string>

#include <httplib.h>

/// cpp-httplib's server with what thousands of clients at once need: a listen backlog that
/// a burst of connections does not overflow, and connections that wait for their next
/// request in one blocking poll (cpp-httplib's own wait wakes every 10 ms, a core's worth of
/// work for a few hundred idle keep-alive connections) which Stop ends at once.
class HttpServer : public httplib::Server {
public:
    HttpServer() = default;
    ~HttpServer() override;
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Before binding: makes the signal that ends the connections' waits. false, with error
    /// set, when the system has none to give.
    bool Prepare(std::string* error);
    /// After binding, before listening; false (errno set) when the kernel refuses.
    bool WidenBacklog();
    /// Ends every connection's wait for a next request, now and from now on; answers being
    /// sent go on. Any thread.
    void WakeIdleConnections();

private:
    bool process_and_close_socket(socket_t sock) override;
    /// true when a request's first bytes arrived (or the peer closed) within the keep-alive
    /// timeout and before WakeIdleConnections.
    bool WaitForRequest(socket_t sock) const;

    int m_wake = -1;
};
