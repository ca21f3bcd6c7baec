/*
 * Supplies what the socket tests share: encoders for frames and peer commands, a child process
 * that plays the remote end, waiting helpers and a fixture with a runtime and a recording client.
 * A test starts a PeerProcess, connects a client to its port and sends it command frames that say
 * what to answer. The client's events pile up from the I/O thread and reach m_events when the
 * runtime ticks. WaitUntil and WaitQueued therefore watch without handing anything over, while
 * TickUntil drives the hand-over.
 */
#include "NetTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <future>
#include <thread>

#include <asio/post.hpp>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/app/Application.h"

#include "net/IoThreads.h"

extern char** environ;

namespace nettest {

using namespace std::chrono_literals;

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string ToText(std::span<const uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes Frame(const Bytes& body) {
    // The high byte goes first: a body of 300 bytes gets the header 01 2C. Two bytes can describe
    // at most 65535, so longer bodies must not be passed.
    Bytes out{static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Frame(std::string_view body) {
    return Frame(ToBytes(body));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::string Hex(const Bytes& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // Two digits with a leading zero keep the pairs aligned: byte 10 becomes "0a", not "a".
        out += fmt::format("{:02x}", b);
    }
    return out;
}

Bytes Command(const Bytes& raw, int chunk, double gap, const std::string& then, int repeat) {
    // Doubled braces are literal ones to fmt; the raw bytes travel as hex so that any value fits
    // into the JSON text.
    return ToBytes(fmt::format(R"(C{{"raw":"{}","chunk":{},"gap":{},"then":"{}","repeat":{}}})",
                               Hex(raw), chunk, gap, then, repeat));
}

Bytes BigCommand(int big, const Bytes& raw, int chunk, double gap) {
    return ToBytes(
        fmt::format(R"(C{{"big":{},"raw":"{}","chunk":{},"gap":{}}})", big, Hex(raw), chunk, gap));
}

Bytes Letters(size_t size) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>('a' + i % 26);
    }
    return out;
}

Bytes Echo(std::string_view text) {
    return ToBytes(std::string("E") + std::string(text));
}

PeerProcess::PeerProcess(const std::string& host) {
    const std::string script =
        (std::filesystem::path(__FILE__).parent_path() / "tcp_peer.py").string();
    int in[2];
    int out[2];
    // With O_CLOEXEC the child keeps just the two ends that dup2 copies onto its stdin and stdout,
    // since the copies do not carry the flag. Pipes of other peers are not inherited either.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string python = "/usr/bin/python3";
    std::string hostFlag = "--host";
    std::string hostArg = host;
    std::string scriptArg = script;
    // posix_spawn takes non-const char pointers, hence the local strings, which have to outlive
    // the call.
    char* argv[] = {python.data(), scriptArg.data(), hostFlag.data(), hostArg.data(), nullptr};
    const int rc = posix_spawn(&m_pid, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // Once the parent's copy of the write end is closed, the child's exit shows up as end of file
    // on m_stdout instead of a wait until the timeout.
    close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    if (rc != 0) {
        // The pid is not meaningful after a failed spawn; -1 keeps the destructor from signalling
        // some other process.
        m_pid = -1;
        ADD_FAILURE() << "cannot start the peer: " << rc;
        return;
    }
    std::string line;
    // The peer's first line is its port number. It has to be taken here, before WaitLine looks for
    // event lines.
    if (!ReadLine(line, 10s)) {
        ADD_FAILURE() << "the peer printed no port";
        return;
    }
    m_port = std::stoi(line);
}

PeerProcess::~PeerProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        // Collects the killed child, which would otherwise stay behind as a zombie until the test
        // process ends.
        waitpid(m_pid, &status, 0);
    }
    if (m_stdin >= 0) {
        close(m_stdin);
    }
    if (m_stdout >= 0) {
        close(m_stdout);
    }
}

// Takes the next line out of m_pending and reads more from the pipe only when no whole line is
// there. One read may bring several lines or part of one; the rest stays in m_pending for the next
// call.
bool PeerProcess::ReadLine(std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) {
            return false;
        }
        pollfd fd{m_stdout, POLLIN, 0};
        // On a timeout or an interrupted poll the loop goes round again, and the deadline check
        // above decides.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = read(m_stdout, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

// Lines that do not match are consumed, so waits must follow the order in which the peer prints:
// after waiting for "eof 1", an earlier "accept 1" is gone. The timeout covers all the lines
// together, as each read gets only the time left.
bool PeerProcess::WaitLine(const std::string& wanted, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || !ReadLine(line, left)) {
            return false;
        }
        if (line == wanted) {
            return true;
        }
    }
}

// The condition is tested before the clock, so it is evaluated at least once even with a zero
// timeout.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A marker behind the completions only on one I/O thread, whose handlers run in order.
static_assert(GameNet::IoThreads::kThreadCount == 1);

bool FlushIoThread(std::chrono::milliseconds timeout) {
    const std::shared_ptr<GameNet::IoThreads> io = GameNet::IoThreads::Acquire();
    // The handler shares ownership of the promise: after a timeout this function returns, and the
    // handler may still run later and needs something valid to set.
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    asio::post(io->context(), [ran] { ran->set_value(); });
    return done.wait_for(timeout) == std::future_status::ready;
}

NetTest::NetTest() {
    m_runtime = std::make_unique<engine::Runtime>();
    engine::Application::SetTargetFrameRate(30);
}

NetTest::~NetTest() {
    // The runtime goes first, while m_events and m_log still exist. Left to member order, m_events
    // would be destroyed before it, although the clients' callbacks write there.
    m_runtime.reset();
}

// Ticks before the first test of the condition, so at least one frame runs even when done()
// already holds.
bool NetTest::TickUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        m_runtime->Tick();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
}

bool NetTest::WaitQueued(GameNet::TcpClient& client, int n, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return client.queuedEventCount() >= n; }, timeout);
}

GameNet::TcpClient* NetTest::MakeClient(const std::string& name) {
    using GameNet::TcpClient;
    return TcpClient::Create(
        name, TcpClient::PostCallback([this] { m_events.push_back("connected"); }),
        TcpClient::PostCallback([this] { m_events.push_back("failed"); }),
        TcpClient::PostReceiveBytes([this](std::span<const uint8_t> bytes) {
            m_events.push_back("recv:" + ToText(bytes));
        }),
        TcpClient::PostCallback([this] { m_events.push_back("disconnected"); }));
}

// True only if "connected" is the single event so far. A zero from Connect means that no attempt
// was started and no event is to be waited for. The events are cleared on entry but not on return,
// so a caller who compares later events clears them again.
bool NetTest::ConnectTo(GameNet::TcpClient& client, const std::string& host, int port) {
    m_events.clear();
    if (client.Connect(host, port) == 0) {
        return false;
    }
    const bool done = TickUntil([this] { return !m_events.empty(); });
    return done && m_events == std::vector<std::string>{"connected"};
}

std::vector<std::string> NetTest::LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : m_log.lines()) {
        if (line.message.rfind(prefix, 0) == 0) {
            out.push_back(line.message);
        }
    }
    return out;
}

size_t NetTest::CountEvents(const std::string& event) const {
    return static_cast<size_t>(std::count(m_events.begin(), m_events.end(), event));
}

}  // namespace nettest
