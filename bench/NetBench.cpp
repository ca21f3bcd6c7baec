// Messages a second from a loopback sender that writes as fast as it can, as the TCP
// client hands them to its receive delegate on the main thread, against a plain asio
// receiver that only counts the frames on the calling thread (the baseline). Both
// receivers ask for the same 32 KiB socket receive buffer, so the ratio shows the client's
// own costs: the I/O thread's lock, the copy of every message, the event queue and the
// per-frame hand-over.
//
// One iteration is one message. Times are wall-clock; the CPU time is the whole process's
// (sender, I/O and main threads), so the ratio compares CPU spent per message.
// items_per_second is messages a second; recv_calls_per_msg is socket receive completions
// per message under load.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/app/Application.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"

#include "net/TcpClient.h"

namespace {

// Accepts one connection on 127.0.0.1 and writes frames of one body size into it until
// the connection fails or the sender is stopped.
class Sender {
public:
    explicit Sender(size_t bodySize) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_listener, 1);
        // About 64 KiB of whole frames per write.
        std::vector<uint8_t> block;
        while (block.size() + bodySize + 2 <= 65536 || block.empty()) {
            block.push_back(static_cast<uint8_t>(bodySize >> 8));
            block.push_back(static_cast<uint8_t>(bodySize));
            block.insert(block.end(), bodySize, 'm');
        }
        m_thread = std::thread([this, block = std::move(block)] { Run(block); });
    }

    ~Sender() {
        m_stop.store(true);
        shutdown(m_listener, SHUT_RDWR);
        const int connection = m_connection.load();
        if (connection >= 0) {
            shutdown(connection, SHUT_RDWR);
        }
        m_thread.join();
        if (connection >= 0) {
            close(connection);
        }
        close(m_listener);
    }

    int port() const { return m_port; }

private:
    void Run(const std::vector<uint8_t>& block) {
        const int connection = accept(m_listener, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        m_connection.store(connection);
        // A blocking send may still write only part of the block: go on from there.
        size_t offset = 0;
        while (!m_stop.load(std::memory_order_relaxed)) {
            const ssize_t sent =
                send(connection, block.data() + offset, block.size() - offset, MSG_NOSIGNAL);
            if (sent <= 0) {
                return;
            }
            offset = (offset + static_cast<size_t>(sent)) % block.size();
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<int> m_connection{-1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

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
    Sender sender(bodySize);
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
    state.SetItemsProcessed(static_cast<int64_t>(messages));
    state.counters["recv_calls_per_msg"] =
        messages > 0 ? static_cast<double>(reads) / static_cast<double>(messages) : 0.0;
    if (failed) {
        state.SkipWithError("the sender went away");
    }
}

void TcpClientDelegate(benchmark::State& state, size_t bodySize) {
    // Late completions after the close log obsolete events; they are not the figure.
    engine::Log::SetConsoleEnabled(false);
    Sender sender(bodySize);
    engine::Runtime runtime(std::make_unique<engine::RealClock>());
    engine::Application::SetTargetFrameRate(0);  // frames as fast as the loop goes
    uint64_t received = 0;
    GameNet::TcpClient* client = GameNet::TcpClient::Create(
        "bench", {}, {},
        GameNet::TcpClient::PostReceiveBytes([&](const std::vector<uint8_t>& bytes) {
            ++received;
            benchmark::DoNotOptimize(bytes.data());
        }),
        {});
    client->Connect("127.0.0.1", sender.port());
    for (int i = 0; i < 5000 && !client->tcpSocket().isConnected(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const uint64_t readsBefore = client->tcpSocket().receiveCallCount();
    const uint64_t receivedBefore = received;
    uint64_t messages = receivedBefore;
    for (auto _ : state) {
        // A frame hands over many messages; the iterations after it count them off.
        while (received == messages && client->tcpSocket().isConnected()) {
            runtime.Tick();
            // A short pause stands in for the rest of a frame's work.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ++messages;
    }
    const uint64_t reads = client->tcpSocket().receiveCallCount() - readsBefore;
    const uint64_t counted = messages - receivedBefore;
    state.SetItemsProcessed(static_cast<int64_t>(counted));
    state.counters["recv_calls_per_msg"] =
        counted > 0 ? static_cast<double>(reads) / static_cast<double>(received - receivedBefore)
                    : 0.0;
    if (!client->tcpSocket().isConnected()) {
        state.SkipWithError("the connection was lost");
    }
    client->Close();
}

}  // namespace

BENCHMARK_CAPTURE(BaseAsioCount, 64, 64)
    ->Name("net_recv_64.base_asio_count")
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(TcpClientDelegate, 64, 64)
    ->Name("net_recv_64.tcp_client_delegate")
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BaseAsioCount, 1k, 1024)
    ->Name("net_recv_1k.base_asio_count")
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(TcpClientDelegate, 1k, 1024)
    ->Name("net_recv_1k.tcp_client_delegate")
    ->UseRealTime()
    ->MeasureProcessCPUTime();
