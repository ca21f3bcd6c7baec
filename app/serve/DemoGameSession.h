#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <asio.hpp>

#include "app/serve/DemoGameServer.h"

/// What the demo game server and its sessions share. Sessions touch it on the server's I/O
/// thread; the counts are also read from other threads, under countMutex.
struct DemoGameShared {
    DemoGameServer::LogLine log;
    std::chrono::milliseconds pushInterval{200};
    int32_t nextSessionId = 1;  ///< I/O thread only

    mutable std::mutex countMutex;
    DemoGameCounts counts;

    void Bump(int DemoGameCounts::*field) {
        std::lock_guard lock(countMutex);
        ++(counts.*field);
    }
};

/// One client connection of the demo game server: reads frames, answers them, pushes the
/// news after a login. Runs on the server's I/O thread only.
class DemoGameSession : public std::enable_shared_from_this<DemoGameSession> {
public:
    DemoGameSession(asio::ip::tcp::socket socket, DemoGameShared& shared, int number);
    DemoGameSession(const DemoGameSession&) = delete;
    DemoGameSession& operator=(const DemoGameSession&) = delete;

    void Start();
    /// Drops the connection at once; pending operations end aborted.
    void Close();

private:
    void ReadHead();
    void ReadBody();
    void OnReadError(const asio::error_code& error, bool midFrame);
    void Dispatch();
    void Login(std::span<const uint8_t> body);
    void Echo(std::span<const uint8_t> body);
    void Logout(std::span<const uint8_t> body);
    void Unknown(uint16_t id);
    void Malformed(const std::string& why);
    void PushNext();
    void Send(std::vector<uint8_t> frame);
    void WriteNext();
    void Log(const std::string& text) const;

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_pushTimer;
    DemoGameShared& m_shared;
    int m_number;
    std::array<uint8_t, 2> m_head{};
    std::vector<uint8_t> m_body;
    std::deque<std::vector<uint8_t>> m_outbox;
    bool m_writing = false;
    bool m_closeWhenSent = false;
    bool m_closed = false;
    int32_t m_sessionId = 0;
    std::string m_user;
    int m_newsSent = 0;
};
