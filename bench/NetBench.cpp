// Messages a second from a loopback sender that writes as fast as it can (LoopbackSender),
// received three ways:
// - base_asio_count: a plain asio receiver that only counts the frames on the calling
//   thread, waiting for each read in run_one;
// - tcp_client_lua: GameNet.TcpClient made by a script, handing every message to a Lua
//   function as one Lua string on the main thread, frame after frame;
// - base_luasocket_poll: a LuaSocket client in the same Lua state polling the same kind of
//   sender once a frame and handing every message to the same kind of function
//   (LuaSocketPoll.cpp).
// All three ask for the same 32 KiB socket receive buffer. The frames run back to back with
// nothing else in them: the figure is what the networking can deliver, not what a frame
// rate or the hand-over budget lets through (more than 100 queued events are handed over
// without the budget, and a read brings hundreds of small messages).
//
// One iteration is one message; times are wall-clock, so items_per_second is messages a
// second, and the CPU time is the benchmark thread's (the one the messages reach; the
// client's main thread never waits, so its CPU time is its wall time). The printed ratio
// is therefore at least the ratio of wall time per message. process_cpu_ns_per_msg is what
// every thread together spent per message (sender, I/O thread, main thread);
// recv_calls_per_msg is socket receive completions per message under load.
//
// net_flood_64: frames of the same script client while the sender floods it, one frame an
// iteration, against the frames of a client with nothing arriving (base_quiet_frame). The
// client stops reading while its queue holds its bound, so the figures stay bounded however
// far ahead the sender is: msgs_per_frame and max_msgs_per_frame (at most about 2,049),
// max_frame_ms, and rss_growth_mib, the peak of the resident memory over the run less what
// it was at the start (/proc/self/status).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <benchmark/benchmark.h>

#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"

#include "BenchLuaHost.h"
#include "LoopbackSender.h"
#include "LuaSocketPoll.h"
#include "NetBenchFigures.h"
#include "NetBenchLua.h"
#include "net/TcpClient.h"

namespace {

using netbench::BenchLuaHost;
using netbench::LoopbackSender;
using netbench::LuaSocketPoll;

// Counts whole frames in a byte stream that arrives in arbitrary pieces.
class FrameCounter {
public:
    void Feed(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (m_skip > 0) {
                const size_t n = std::min(m_skip, size);
                m_skip -= n;
                data += n;
                size -= n;
                if (m_skip == 0) {
                    ++frames;
                }
                continue;
            }
            m_header[m_headerBytes++] = *data++;
            --size;
            if (m_headerBytes == 2) {
                m_headerBytes = 0;
                m_skip = static_cast<size_t>(m_header[0] << 8 | m_header[1]);
                if (m_skip == 0) {
                    ++frames;
                }
            }
        }
    }

    uint64_t frames = 0;

private:
    uint8_t m_header[2] = {};
    size_t m_headerBytes = 0;
    size_t m_skip = 0;
};

void BaseAsioCount(benchmark::State& state, size_t bodySize) {
    LoopbackSender sender(bodySize);
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.open(asio::ip::tcp::v4());
    socket.set_option(
        asio::socket_base::receive_buffer_size(GameNet::TcpSocket::ReceiveBufferSize));
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(sender.port())});
    // Keeps run_one waiting between reads instead of stopping when no read is pending.
    auto work = asio::make_work_guard(io);
    std::vector<uint8_t> buffer(65536);
    FrameCounter counter;
    uint64_t reads = 0;
    bool failed = false;
    bool reading = false;
    const auto onRead = [&](const asio::error_code& ec, size_t got) {
        reading = false;
        ++reads;
        if (ec) {
            failed = true;
            return;
        }
        counter.Feed(buffer.data(), got);
    };
    uint64_t messages = 0;
    const netbench::ProcessCpu cpu;
    for (auto _ : state) {
        while (counter.frames == messages && !failed) {
            // run_one may run one of asio's own steps instead of the read's handler: a
            // new read starts only once the last one has completed.
            if (!reading) {
                reading = true;
                socket.async_read_some(asio::buffer(buffer), onRead);
            }
            io.run_one();
        }
        ++messages;
    }
    netbench::SetCounters(state, messages, static_cast<int64_t>(reads), cpu);
    if (failed) {
        state.SkipWithError("the sender went away");
    }
}

// Results: 1. messages received, -1 once the connection is lost; 2. 1 once connected.
constexpr const char* kTcpClientScript = R"(
local port = ...
local connected, lost = false, false
local client = GameNet.TcpClient.Create("bench",
    function() connected = true end, nil, onMessage, function() lost = true end)
client:Connect("127.0.0.1", port)
return function() return lost and -1 or received end,
    function() return connected and 1 or 0 end
)";

void TcpClientLua(benchmark::State& state, size_t bodySize) {
    // Late completions after the close log obsolete events; they are not the figure.
    engine::Log::SetConsoleEnabled(false);
    LoopbackSender sender(bodySize);
    BenchLuaHost host;
    if (!host.Run(std::string(netbench::kCountingReceiver) + kTcpClientScript, sender.port())) {
        state.SkipWithError("the script failed");
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host.Call(1) != 1 && std::chrono::steady_clock::now() < deadline) {
        host.runtime().Tick();
    }
    engine::GameObject* object = engine::GameObject::Find("TcpClient.bench");
    const GameNet::TcpClient* client =
        object != nullptr ? object->GetComponent<GameNet::TcpClient>() : nullptr;
    if (client == nullptr || host.Call(1) != 1) {
        state.SkipWithError("no connection");
        return;
    }
    const uint64_t readsBefore = client->tcpSocket().receiveCallCount();
    double received = host.Call(0);
    const uint64_t receivedBefore = static_cast<uint64_t>(received);
    uint64_t messages = receivedBefore;
    const netbench::ProcessCpu cpu;
    for (auto _ : state) {
        // A frame hands over many messages; the iterations after it count them off.
        while (received == static_cast<double>(messages)) {
            host.runtime().Tick();
            received = host.Call(0);
        }
        if (received < 0) {
            break;
        }
        ++messages;
    }
    const uint64_t reads = client->tcpSocket().receiveCallCount() - readsBefore;
    netbench::SetCounters(state, messages - receivedBefore, static_cast<int64_t>(reads), cpu);
    if (received < 0) {
        state.SkipWithError("the connection was lost");
    }
}

long ResidentKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

void FloodFrames(benchmark::State& state, bool flood) {
    engine::Log::SetConsoleEnabled(false);
    std::optional<LoopbackSender> sender;
    if (flood) {
        sender.emplace(64);
    }
    BenchLuaHost host;
    // A quiet client is made the same way and never connects.
    const std::string script = std::string(netbench::kCountingReceiver) +
                               (flood ? kTcpClientScript
                                      : "return function() return received end, "
                                        "function() return 1 end\n");
    if (!host.Run(script, sender ? sender->port() : 0)) {
        state.SkipWithError("the script failed");
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host.Call(1) != 1 && std::chrono::steady_clock::now() < deadline) {
        host.runtime().Tick();
    }
    if (host.Call(1) != 1) {
        state.SkipWithError("no connection");
        return;
    }
    const long residentStart = ResidentKib();
    long residentPeak = residentStart;
    double before = host.Call(0);
    const double first = before;
    double mostInAFrame = 0;
    double longest = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        host.runtime().Tick();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
        state.PauseTiming();
        const double received = host.Call(0);
        if (received < 0) {
            state.SkipWithError("the connection was lost");
            break;
        }
        mostInAFrame = std::max(mostInAFrame, received - before);
        before = received;
        residentPeak = std::max(residentPeak, ResidentKib());
        ++frames;
        state.ResumeTiming();
    }
    const double perFrame = frames > 0 ? 1.0 / static_cast<double>(frames) : 0.0;
    state.counters["msgs_per_frame"] = (before - first) * perFrame;
    state.counters["max_msgs_per_frame"] = mostInAFrame;
    state.counters["max_frame_ms"] = longest;
    state.counters["rss_growth_mib"] = static_cast<double>(residentPeak - residentStart) / 1024.0;
}

}  // namespace

// Each figure over at least a second: the threads' placement on the cores moves the
// figures of a short run a lot.
BENCHMARK_CAPTURE(BaseAsioCount, 64, 64)
    ->Name("net_recv_64.base_asio_count")
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK_CAPTURE(TcpClientLua, 64, 64)
    ->Name("net_recv_64.tcp_client_lua")
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK_CAPTURE(BaseAsioCount, 1k, 1024)
    ->Name("net_recv_1k.base_asio_count")
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK_CAPTURE(TcpClientLua, 1k, 1024)
    ->Name("net_recv_1k.tcp_client_lua")
    ->UseRealTime()
    ->MinTime(1.0);

// The same client against a LuaSocket client polling the same kind of sender in the same
// Lua state.
BENCHMARK_CAPTURE(LuaSocketPoll, 64, 64)
    ->Name("net_lua_64.base_luasocket_poll")
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK_CAPTURE(TcpClientLua, 64, 64)
    ->Name("net_lua_64.tcp_client_lua")
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK_CAPTURE(LuaSocketPoll, 1k, 1024)
    ->Name("net_lua_1k.base_luasocket_poll")
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK_CAPTURE(TcpClientLua, 1k, 1024)
    ->Name("net_lua_1k.tcp_client_lua")
    ->UseRealTime()
    ->MinTime(1.0);

// Frames under a flood against quiet frames of the same kind of client.
BENCHMARK_CAPTURE(FloodFrames, quiet, false)
    ->Name("net_flood_64.base_quiet_frame")
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK_CAPTURE(FloodFrames, flood, true)
    ->Name("net_flood_64.tcp_client_lua")
    ->UseRealTime()
    ->MinTime(1.0);
