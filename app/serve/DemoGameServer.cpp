/*
 * Runs the demo game's TCP listener on a thread of its own. Start opens the listener, queues the
 * first accept and then starts the thread; each accept makes a session and queues the next one.
 * Stop hands the closing over to that thread and waits for it to run out of work. The acceptor and
 * the session list belong to the I/O thread once it runs, while the counts are shared under a
 * mutex.
 */
#include "app/serve/DemoGameServer.h"

#include <optional>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <fmt/format.h>

#include "engine/log/Log.h"

#include "app/serve/DemoGameSession.h"

struct DemoGameServer::Impl {
    DemoGameShared shared;
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    std::thread thread;
    bool started = false;
    bool stopped = false;
    int nextConnection = 1;
    std::vector<std::weak_ptr<DemoGameSession>> sessions;  ///< I/O thread only

    void Accept();
    void CloseAll();
};

void DemoGameServer::Impl::Accept() {
    acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
        // The second test catches a connection that was accepted just before CloseAll but is
        // handled after it; without it a session would start that nobody closes.
        if (error == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (error) {
            shared.log(fmt::format("game: accept failed: {}", error.message()));
        } else {
            shared.Bump(&DemoGameCounts::connections);
            auto session =
                std::make_shared<DemoGameSession>(std::move(socket), shared, nextConnection++);
            // The list holds weak pointers and does not keep sessions alive. Dropping the dead
            // ones at each accept stops it from growing with every connection ever made.
            std::erase_if(sessions, [](const auto& weak) { return weak.expired(); });
            sessions.push_back(session);
            session->Start();
        }
        // Also reached after a failed accept, so one error does not end the listening.
        Accept();
    });
}

void DemoGameServer::Impl::CloseAll() {
    asio::error_code ignored;
    // Closing the acceptor completes the pending accept as aborted, and its handler then returns
    // without queueing another.
    acceptor.close(ignored);
    for (const auto& weak : sessions) {
        if (const auto session = weak.lock()) {
            session->Close();
        }
    }
    sessions.clear();
}

DemoGameServer::DemoGameServer() : m_impl(std::make_unique<Impl>()) {
    m_impl->shared.log = [](const std::string& line) { engine::Log::Info("{}", line); };
}

DemoGameServer::~DemoGameServer() {
    Stop();
}

bool DemoGameServer::Start(int port, std::string* error) {
    Impl& impl = *m_impl;
    auto fail = [error](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    // Never reset, even by Stop, so one object runs once; a failed attempt leaves it false.
    if (impl.started) {
        return fail("the game server was started before");
    }
    if (port < 0 || port > 65535) {
        return fail(fmt::format("no such port: {}", port));
    }
    // Bound to loopback, so only programs on this machine can connect.
    const asio::ip::tcp::endpoint where(asio::ip::address_v4::loopback(),
                                        static_cast<asio::ip::port_type>(port));
    asio::error_code ec;
    impl.acceptor.open(where.protocol(), ec);
    if (!ec) {
        // Must come before bind to have an effect; it lets a restarted server take a port whose
        // old connections are still winding down.
        impl.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        impl.acceptor.bind(where, ec);
    }
    if (!ec) {
        impl.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        impl.acceptor.close(ec);
        return fail(fmt::format("cannot listen on 127.0.0.1:{}: {}", port, ec.message()));
    }
    // Port 0 asks the system for a free port, so the real number is read back from the socket.
    m_port = impl.acceptor.local_endpoint(ec).port();
    impl.started = true;
    // Queued before the thread starts, because run() returns at once when there is no work.
    impl.Accept();
    // Runs until the listener and every connection are closed: there is no other work.
    impl.thread = std::thread([&impl] { impl.io.run(); });
    return true;
}

void DemoGameServer::Stop() {
    Impl& impl = *m_impl;
    if (!impl.started || impl.stopped) {
        return;
    }
    impl.stopped = true;
    // Posted so that the closing runs between handlers on the I/O thread and needs no lock.
    asio::post(impl.io, [&impl] { impl.CloseAll(); });
    // Must not be reached from that thread itself, for example from a log callback: a thread
    // cannot join itself.
    impl.thread.join();
}

void DemoGameServer::SetLog(LogLine log) {
    // An empty function is replaced by one that does nothing, so the log can be called without a
    // check.
    m_impl->shared.log = log ? std::move(log) : [](const std::string&) {};
}

void DemoGameServer::SetPushInterval(std::chrono::milliseconds interval) {
    m_impl->shared.pushInterval = interval;
}

DemoGameCounts DemoGameServer::counts() const {
    // The copy is made under the lock, so the numbers in it belong together.
    std::lock_guard lock(m_impl->shared.countMutex);
    return m_impl->shared.counts;
}
