/*
 * Runs an HTTP server on a loopback port picked by the system, with a thread of its own, and
 * counts requests by path. Requests are handled off the test's thread, so the counts and the gate
 * are guarded by mutexes. Stop, which the destructor also calls, opens the gate to end held
 * responses and then joins the thread.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <cstdlib>

#include <fmt/format.h>

namespace testsupport {

void Gate::Open() {
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_changed.notify_all();
}

bool Gate::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

bool Gate::Wait(std::chrono::milliseconds max) const {
    std::unique_lock lock(m_mutex);
    // Returns at once if the gate is open, and false only if it is still closed after max.
    return m_changed.wait_for(lock, max, [&] { return m_open; });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    Stop();
}

void LoopbackHttpServer::ServeEndless(const std::string& path, std::atomic<bool>& ended) {
    // The flag is held by reference, so it must outlive the responses.
    m_server.Get(path, [this, &ended](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream",
            [this](size_t, httplib::DataSink& sink) {
                // While the gate is closed, each wait runs out after 5 ms and another piece is
                // sent.
                if (m_gate.Wait(std::chrono::milliseconds(5))) {
                    sink.done();
                    return true;
                }
                return sink.write("piece", 5);
            },
            [&ended](bool) { ended = true; });
    });
}

void LoopbackHttpServer::OnRequest(std::function<void(const httplib::Request&)> hook) {
    m_onRequest = std::move(hook);
}

void LoopbackHttpServer::Start() {
    m_server.set_keep_alive_timeout(1);
    m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        {
            std::lock_guard lock(m_mutex);
            ++m_counts[request.path];
        }
        // Called outside the lock, so the hook may itself ask for RequestCount.
        if (m_onRequest) {
            m_onRequest(request);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Binding before the thread starts makes the port known to Url by the time Start returns.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        std::abort();
    }
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() before the server runs would be lost, and the thread would never end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LoopbackHttpServer::Stop() {
    // Opened first, since an endless response would otherwise keep the join waiting.
    m_gate.Open();
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

std::string LoopbackHttpServer::Url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", m_port, path);
}

int LoopbackHttpServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(path);
    return it == m_counts.end() ? 0 : it->second;
}

int LoopbackHttpServer::TotalRequests() const {
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const auto& [path, count] : m_counts) {
        total += count;
    }
    return total;
}

}  // namespace testsupport
