#include "net/TcpClient.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

namespace GameNet {
namespace {

constexpr float kMinGap = 0.02f;
constexpr float kMaxGap = 0.05f;
constexpr float kGapStep = 0.001f;
// Above this backlog the budget widens each frame; above the second it is not applied.
constexpr size_t kWidenBacklog = 50;
constexpr size_t kUnbudgetedBacklog = 100;

}  // namespace

ENGINE_DEFINE_COMPONENT(TcpClient, engine::Behaviour)

void TcpClient::Logger::Log(int32_t socketHashCode, const std::string& msg) {
    engine::Log::Info("TcpClient({}): {}", socketHashCode, msg);
}

void TcpClient::Logger::LogWarn(int32_t socketHashCode, const std::string& msg) {
    engine::Log::Warning("TcpClient({}): {}", socketHashCode, msg);
}

void TcpClient::Logger::LogError(int32_t socketHashCode, const std::string& msg) {
    engine::Log::Error("TcpClient({}): {}", socketHashCode, msg);
}

const char* TcpClient::EventTypeName(EventType type) {
    switch (type) {
        case EventType::ConnectSucc:
            return "ConnectSucc";
        case EventType::ConnectFailed:
            return "ConnectFailed";
        case EventType::ReceiveBytes:
            return "ReceiveBytes";
        case EventType::Disconnect:
            return "Disconnect";
    }
    return "Unknown";
}

TcpClient::TcpClient()
    : m_tcpSocket(std::make_unique<TcpSocket>(
          [this](int32_t hash) { OnConnectSucc(hash); },
          [this](int32_t hash) { OnConnectFailed(hash); },
          [this](int32_t hash, std::span<const uint8_t> bytes) { return OnRecvData(hash, bytes); },
          [this](int32_t hash) { OnDisconnect(hash); }, m_logger,
          [this](int32_t) { PublishReceived(); })) {}

TcpClient::~TcpClient() {
    // First, while the queue is still there: report handlers may be running until the
    // transport is gone.
    m_tcpSocket.reset();
}

TcpClient* TcpClient::Create(std::string name, PostCallback postConnectSucc,
                             PostCallback postConnectFailed, PostReceiveBytes postReceiveBytes,
                             PostCallback postDisconnect) {
    engine::GameObject* go = engine::GameObject::Create("TcpClient." + name);
    engine::DontDestroyOnLoad(go);
    auto* client = go->AddComponent<TcpClient>();
    if (client == nullptr) {
        return nullptr;
    }
    client->m_name = std::move(name);
    client->SetCallbacks(std::move(postConnectSucc), std::move(postConnectFailed),
                         std::move(postReceiveBytes), std::move(postDisconnect));
    return client;
}

void TcpClient::SetCallbacks(PostCallback postConnectSucc, PostCallback postConnectFailed,
                             PostReceiveBytes postReceiveBytes, PostCallback postDisconnect) {
    unsigned wanted = 0;
    wanted |= postConnectSucc ? kWantsConnectSucc : 0u;
    wanted |= postConnectFailed ? kWantsConnectFailed : 0u;
    wanted |= postReceiveBytes ? kWantsReceive : 0u;
    wanted |= postDisconnect ? kWantsDisconnect : 0u;
    m_postConnectSucc = std::move(postConnectSucc);
    m_postConnectFailed = std::move(postConnectFailed);
    m_postReceiveBytes = std::move(postReceiveBytes);
    m_postDisconnect = std::move(postDisconnect);
    // Both locks: report handlers read it inside either.
    std::lock_guard transportLock(TcpSocket::Locker);
    std::lock_guard lock(m_threadSafeEventsLock);
    m_wanted = wanted;
}

int32_t TcpClient::Connect(const std::string& host, int32_t port) {
    Close();
    m_curSocketHashCode = m_tcpSocket->Connect(host, port);
    return m_curSocketHashCode;
}

void TcpClient::Close() {
    m_tcpSocket->Close(false);
    ClearEvents();
}

void TcpClient::Send(std::vector<uint8_t> bytes) {
    m_tcpSocket->Send(std::move(bytes));
}

std::string TcpClient::ToString() const {
    const std::optional<asio::ip::tcp::endpoint> peer = m_tcpSocket->remoteEndPoint();
    if (!peer) {
        return fmt::format("TcpClient.{}[not connected]", m_name);
    }
    const asio::ip::address address = peer->address();
    const std::string where = address.is_v6()
                                  ? fmt::format("[{}]:{}", address.to_string(), peer->port())
                                  : fmt::format("{}:{}", address.to_string(), peer->port());
    return fmt::format("TcpClient.{}[{}]", m_name, where);
}

int TcpClient::queuedEventCount() const {
    std::lock_guard lock(m_threadSafeEventsLock);
    return static_cast<int>(m_threadSafeEvents.size());
}

void TcpClient::OnConnectSucc(int32_t socketHashCode) {
    QueueEvent(kWantsConnectSucc, socketHashCode, EventType::ConnectSucc);
}

void TcpClient::OnConnectFailed(int32_t socketHashCode) {
    QueueEvent(kWantsConnectFailed, socketHashCode, EventType::ConnectFailed);
}

bool TcpClient::OnRecvData(int32_t socketHashCode, std::span<const uint8_t> bytes) {
    if ((m_wanted & kWantsReceive) == 0) {
        return true;
    }
    m_received.Push(socketHashCode, EventType::ReceiveBytes, bytes);
    if (m_waitingCost.load(std::memory_order_relaxed) + CostOf(m_received) < kReceiveQueueBound) {
        return true;
    }
    m_receivePaused.store(true, std::memory_order_relaxed);
    return false;
}

void TcpClient::OnDisconnect(int32_t socketHashCode) {
    QueueEvent(kWantsDisconnect, socketHashCode, EventType::Disconnect);
}

void TcpClient::QueueEvent(unsigned wanted, int32_t socketHashCode, EventType type) {
    std::lock_guard lock(m_threadSafeEventsLock);
    // After the messages reported before it (a read that ends in a failure).
    PublishReceivedLocked();
    if ((m_wanted & wanted) != 0) {
        m_threadSafeEvents.Push(socketHashCode, type, {});
        m_waitingCost.fetch_add(kEventCost, std::memory_order_relaxed);
    }
}

void TcpClient::PublishReceived() {
    if (!m_received.empty()) {
        std::lock_guard lock(m_threadSafeEventsLock);
        PublishReceivedLocked();
    }
}

void TcpClient::PublishReceivedLocked() {
    if (m_received.empty()) {
        return;
    }
    m_waitingCost.fetch_add(CostOf(m_received), std::memory_order_relaxed);
    if (m_threadSafeEvents.empty()) {
        m_threadSafeEvents.swap(m_received);  // the usual case: no copy
    } else {
        m_threadSafeEvents.Append(m_received);
    }
    m_received.Clear();
}

void TcpClient::ClearEvents() {
    ++m_clearCount;
    std::lock_guard lock(m_threadSafeEventsLock);
    m_waitingCost.fetch_sub(CostOf(m_threadSafeEvents), std::memory_order_relaxed);
    m_threadSafeEvents.Clear();
}

// At most the events queued when the frame's hand-over begins are handed over, in order.
//
// They are taken from the queue in one go, by trading the queue's buffers for the
// hand-over's empty ones, rather than one lock at a time: the I/O thread appends under the
// same lock, and taking it once an event made the two threads wait on each other for every
// message. What is observable stays as if they were taken one by one: what the budget
// leaves, or a callback's exception, goes back to the front of the queue; what a callback's
// Close or Connect (or a failure report) clears from the queue is dropped here too.
void TcpClient::Update() {
    const double t0 = engine::Time::realtimeSinceStartupAsDouble();
    {
        std::lock_guard lock(m_threadSafeEventsLock);
        m_handOver.swap(m_threadSafeEvents);
        // The budget can only leave the last kUnbudgetedBacklog events: those still count
        // against the bound until the hand-over ends, so what it puts back never takes the
        // queue past the bound, and the reading goes on meanwhile for the rest.
        const size_t taken = m_handOver.size();
        m_handOverTailCost =
            CostOf(m_handOver, taken > kUnbudgetedBacklog ? taken - kUnbudgetedBacklog : 0);
        m_waitingCost.fetch_sub(CostOf(m_handOver) - m_handOverTailCost, std::memory_order_relaxed);
    }
    // The queue is down to what the hand-over may put back: the connection reads on while
    // the main thread hands over.
    ResumeReceiveIfRoom();
    const size_t n = m_handOver.size();
    m_postEventProcessGap = n > kWidenBacklog ? std::min(kMaxGap, m_postEventProcessGap + kGapStep)
                                              : std::max(kMinGap, m_postEventProcessGap - kGapStep);
    const uint64_t clears = m_clearCount;
    // Both stay as they are while nothing clears the queue (a reconnect does): the loop ends
    // at a clear. The receive delegate is fixed since Create, so its entries are called as
    // they are, where the delegate's own call would copy them for every message.
    const int32_t current = m_curSocketHashCode;
    const std::span<const PostReceiveBytes::Entry> receivers(m_postReceiveBytes.entries());
    size_t handed = 0;
    // Runs however the hand-over ends, a callback's exception included.
    struct Finish {
        TcpClient& client;
        const size_t& handed;
        uint64_t clears;
        ~Finish() { client.EndHandOver(handed, client.m_clearCount != clears); }
    } finish{*this, handed, clears};
    while (handed < n) {
        if (n - handed <= kUnbudgetedBacklog &&
            engine::Time::realtimeSinceStartupAsDouble() - t0 > m_postEventProcessGap) {
            return;
        }
        // The bytes stay valid through the callback: nothing changes m_handOver until the
        // hand-over ends.
        const PostEvent event = m_handOver[handed++];
        if (event.socketHashCode != current) {
            m_logger.LogWarn(event.socketHashCode,
                             std::string("obsolete event: ") + EventTypeName(event.type));
            continue;
        }
        switch (event.type) {
            case EventType::ConnectSucc:
                m_postConnectSucc();
                break;
            case EventType::ReceiveBytes:
                for (const PostReceiveBytes::Entry& entry : receivers) {
                    entry.function(event.bytes);
                }
                break;
            case EventType::ConnectFailed:
                ClearEvents();
                m_postConnectFailed();
                return;
            case EventType::Disconnect:
                ClearEvents();
                m_postDisconnect();
                return;
        }
        if (m_clearCount != clears) {
            return;  // the callback closed or reconnected: the rest was cleared with the queue
        }
    }
}

void TcpClient::EndHandOver(size_t handed, bool cleared) {
    const bool rest = !cleared && handed < m_handOver.size();
    if (rest || m_handOverTailCost > 0) {
        std::lock_guard lock(m_threadSafeEventsLock);
        // The tail's share goes; what is put back (a callback's exception may put back more
        // than the tail) counts again as queued.
        m_waitingCost.fetch_sub(m_handOverTailCost, std::memory_order_relaxed);
        m_handOverTailCost = 0;
        if (rest) {
            m_handOver.PopFront(handed);
            m_waitingCost.fetch_add(CostOf(m_handOver), std::memory_order_relaxed);
            // Back in front of whatever arrived meanwhile, in their order.
            m_handOver.Append(m_threadSafeEvents);
            m_handOver.swap(m_threadSafeEvents);
        }
    }
    m_handOver.Clear();
    ResumeReceiveIfRoom();
}

// The flag is set inside Locker before the transport pauses, and ResumeReceive takes
// Locker: a pause in progress has ended by the time the resume looks at it.
void TcpClient::ResumeReceiveIfRoom() {
    if (m_receivePaused.load(std::memory_order_relaxed) &&
        m_waitingCost.load(std::memory_order_relaxed) < kReceiveQueueBound) {
        m_receivePaused.store(false, std::memory_order_relaxed);
        m_tcpSocket->ResumeReceive();
    }
}

void TcpClient::OnDestroy() {
    Close();
}

}  // namespace GameNet
