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
constexpr int kWidenBacklog = 50;
constexpr int kUnbudgetedBacklog = 100;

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
    : m_tcpSocket(std::make_unique<TcpSocket>([this](int32_t hash) { OnConnectSucc(hash); },
                                              [this](int32_t hash) { OnConnectFailed(hash); },
                                              [this](int32_t hash, std::vector<uint8_t> bytes) {
                                                  return OnRecvData(hash, std::move(bytes));
                                              },
                                              [this](int32_t hash) { OnDisconnect(hash); },
                                              m_logger)) {}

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
    QueueEvent(kWantsConnectSucc, socketHashCode, EventType::ConnectSucc, {});
}

void TcpClient::OnConnectFailed(int32_t socketHashCode) {
    QueueEvent(kWantsConnectFailed, socketHashCode, EventType::ConnectFailed, {});
}

bool TcpClient::OnRecvData(int32_t socketHashCode, std::vector<uint8_t> bytes) {
    QueueEvent(kWantsReceive, socketHashCode, EventType::ReceiveBytes, std::move(bytes));
    return true;
}

void TcpClient::OnDisconnect(int32_t socketHashCode) {
    QueueEvent(kWantsDisconnect, socketHashCode, EventType::Disconnect, {});
}

void TcpClient::QueueEvent(unsigned wanted, int32_t socketHashCode, EventType type,
                           std::vector<uint8_t> bytes) {
    std::lock_guard lock(m_threadSafeEventsLock);
    if ((m_wanted & wanted) == 0) {
        return;
    }
    std::unique_ptr<PostEvent> record;
    if (!m_threadSafeEventsPool.empty()) {
        record = std::move(m_threadSafeEventsPool.back());
        m_threadSafeEventsPool.pop_back();
    } else {
        record = std::make_unique<PostEvent>();
    }
    record->socketHashCode = socketHashCode;
    record->type = type;
    record->bytes = std::move(bytes);
    m_threadSafeEvents.push_back(std::move(record));
}

void TcpClient::ClearEventsLocked() {
    while (!m_threadSafeEvents.empty() &&
           m_threadSafeEventsPool.size() < static_cast<size_t>(EventPoolSize)) {
        std::unique_ptr<PostEvent> record = std::move(m_threadSafeEvents.front());
        m_threadSafeEvents.pop_front();
        record->bytes = {};
        m_threadSafeEventsPool.push_back(std::move(record));
    }
    m_threadSafeEvents.clear();
}

void TcpClient::ClearEvents() {
    ++m_clearCount;
    std::lock_guard lock(m_threadSafeEventsLock);
    ClearEventsLocked();
}

// At most the events queued when the frame's hand-over begins are handed over, in order.
//
// They are taken from the queue in one go rather than one lock at a time: the I/O thread
// appends under the same lock, and taking it once an event made the two threads wait on
// each other for every message. What is observable stays as if they were taken one by one:
// what the budget leaves, or a callback's exception, goes back to the front of the queue;
// what a callback's Close or Connect (or a failure report) clears from the queue is dropped
// here too.
void TcpClient::Update() {
    const double t0 = engine::Time::realtimeSinceStartupAsDouble();
    std::deque<std::unique_ptr<PostEvent>>& taken = m_handOver;
    int n = 0;
    {
        std::lock_guard lock(m_threadSafeEventsLock);
        n = static_cast<int>(m_threadSafeEvents.size());
        taken.swap(m_threadSafeEvents);
    }
    m_postEventProcessGap = n > kWidenBacklog ? std::min(kMaxGap, m_postEventProcessGap + kGapStep)
                                              : std::max(kMinGap, m_postEventProcessGap - kGapStep);
    const uint64_t clears = m_clearCount;
    // Runs however the hand-over ends, a callback's exception included.
    struct Finish {
        TcpClient& client;
        uint64_t clears;
        ~Finish() { client.EndHandOver(client.m_clearCount != clears); }
    } finish{*this, clears};
    while (n > 0 && !taken.empty()) {
        if (n <= kUnbudgetedBacklog &&
            engine::Time::realtimeSinceStartupAsDouble() - t0 > m_postEventProcessGap) {
            return;
        }
        std::unique_ptr<PostEvent> record = std::move(taken.front());
        taken.pop_front();
        PostEvent event;
        event.socketHashCode = record->socketHashCode;
        event.type = record->type;
        event.bytes = std::move(record->bytes);
        record->bytes = {};
        m_spentEvents.push_back(std::move(record));
        if (event.socketHashCode == m_curSocketHashCode) {
            switch (event.type) {
                case EventType::ConnectSucc:
                    m_postConnectSucc();
                    break;
                case EventType::ReceiveBytes:
                    m_postReceiveBytes(event.bytes);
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
        } else {
            m_logger.LogWarn(event.socketHashCode,
                             std::string("obsolete event: ") + EventTypeName(event.type));
        }
        --n;
    }
}

void TcpClient::EndHandOver(bool cleared) {
    std::lock_guard lock(m_threadSafeEventsLock);
    if (cleared) {
        m_spentEvents.insert(m_spentEvents.end(), std::make_move_iterator(m_handOver.begin()),
                             std::make_move_iterator(m_handOver.end()));
    } else {
        // Back in front of whatever arrived meanwhile, in their order.
        while (!m_handOver.empty()) {
            m_threadSafeEvents.push_front(std::move(m_handOver.back()));
            m_handOver.pop_back();
        }
    }
    m_handOver.clear();
    for (std::unique_ptr<PostEvent>& record : m_spentEvents) {
        if (m_threadSafeEventsPool.size() >= static_cast<size_t>(EventPoolSize)) {
            break;
        }
        record->bytes = {};
        m_threadSafeEventsPool.push_back(std::move(record));
    }
    m_spentEvents.clear();
}

void TcpClient::OnDestroy() {
    Close();
}

}  // namespace GameNet
