#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/scene/Behaviour.h"

#include "net/ILog.h"
#include "net/PostEventQueue.h"
#include "net/TcpSocket.h"

namespace GameNet {

/// One connection to the game server, as the scripts use it: a component on its own scene
/// object (surviving scene loads) that owns a transport. The transport's reports arrive on
/// I/O threads and are queued; every frame, in Update, the main thread hands the queued
/// events of the current connection to the callbacks, within a time budget that adapts to
/// the backlog, with no lock held (a callback may call Connect, Send or Close).
///
/// Flow control: the connection stops reading while the events waiting for the main thread
/// cost kReceiveQueueBound or more, and reads on once a frame's hand-over has taken them
/// below it (it reads on during the hand-over). A peer that sends faster than the frames
/// hand over thus waits on TCP, and a frame never has more than about the bound to hand
/// over.
class TcpClient : public engine::Behaviour {
    ENGINE_COMPONENT(TcpClient)

public:
    using EventType = PostEventType;
    using PostEvent = GameNet::PostEvent;

    /// What a waiting event costs against the bound, beyond its message bytes.
    static constexpr size_t kEventCost = 64;
    /// Four of the longest frames: 262,148 bytes, that is 2,048 events of 64-byte messages
    /// or 4,096 empty ones.
    static constexpr size_t kReceiveQueueBound = 4 * (65535 + TcpSocket::MsgHeadSize);

    /// The receive callback: one whole message body, valid during the call. Main thread.
    using PostReceiveBytes = engine::Delegate<void(std::span<const uint8_t> bytes)>;
    /// Connected, connection failed, disconnected. Main thread.
    using PostCallback = engine::Delegate<void()>;

    /// Writes "TcpClient(hash): message" to the engine log at the matching level.
    class Logger final : public ILog {
    public:
        void Log(int32_t socketHashCode, const std::string& msg) override;
        void LogWarn(int32_t socketHashCode, const std::string& msg) override;
        void LogError(int32_t socketHashCode, const std::string& msg) override;
    };

    /// A client on a new object "TcpClient." + name that survives scene loads. Any
    /// callback may be empty: events of its kind are then never queued. Main thread.
    static TcpClient* Create(std::string name, PostCallback postConnectSucc,
                             PostCallback postConnectFailed, PostReceiveBytes postReceiveBytes,
                             PostCallback postDisconnect);

    TcpClient();
    ~TcpClient() override;

    /// Closes the current connection (no disconnected event), then connects: the new
    /// connection's hash code, or 0 when host gave no address (no event follows).
    int32_t Connect(const std::string& host, int32_t port);
    /// Ends the connection without the disconnected event and drops the queued events.
    void Close();
    /// One message body; the transport frames it.
    void Send(std::vector<uint8_t> bytes);

    /// The hash code of the connection whose events reach the callbacks (0 before any).
    int32_t socketHashCode() const { return m_curSocketHashCode; }
    /// "TcpClient.name[address:port]" while connected, else "TcpClient.name[not connected]".
    std::string ToString() const;
    const std::string& clientName() const { return m_name; }

    /// Seconds a frame may spend handing events over; 0.02 to 0.05.
    float postEventProcessGap() const { return m_postEventProcessGap; }
    /// Events waiting in the queue, not counting those a hand-over in progress has taken.
    /// Any thread.
    int queuedEventCount() const;
    const TcpSocket& tcpSocket() const { return *m_tcpSocket; }

    static const char* EventTypeName(EventType type);

protected:
    void Update() override;
    void OnDestroy() override;

private:
    enum : unsigned {
        kWantsConnectSucc = 1,
        kWantsConnectFailed = 2,
        kWantsReceive = 4,
        kWantsDisconnect = 8
    };

    void SetCallbacks(PostCallback postConnectSucc, PostCallback postConnectFailed,
                      PostReceiveBytes postReceiveBytes, PostCallback postDisconnect);
    // Report handlers of the transport: inside Locker, usually on an I/O thread.
    void OnConnectSucc(int32_t socketHashCode);
    void OnConnectFailed(int32_t socketHashCode);
    bool OnRecvData(int32_t socketHashCode, std::span<const uint8_t> bytes);
    void OnDisconnect(int32_t socketHashCode);
    void QueueEvent(unsigned wanted, int32_t socketHashCode, EventType type);
    /// Moves the messages of the read just reported into the queue. Inside Locker.
    void PublishReceived();
    /// Holding m_threadSafeEventsLock, inside Locker.
    void PublishReceivedLocked();
    /// Main thread.
    void ClearEvents();
    /// Puts back what a hand-over took and did not hand over, the first handed events
    /// aside (drops it all when the queue was cleared meanwhile); then reads on if the
    /// reading was paused and the waiting events are below the bound.
    void EndHandOver(size_t handed, bool cleared);
    /// Main thread, holding no lock.
    void ResumeReceiveIfRoom();
    /// What the events from the index-th on cost against kReceiveQueueBound.
    static size_t CostOf(const PostEventQueue& events, size_t index = 0) {
        return index < events.size()
                   ? events.byteCount(index) + (events.size() - index) * kEventCost
                   : 0;
    }

    Logger m_logger;
    std::unique_ptr<TcpSocket> m_tcpSocket;
    int32_t m_curSocketHashCode = 0;
    PostCallback m_postConnectSucc;
    PostCallback m_postConnectFailed;
    PostReceiveBytes m_postReceiveBytes;
    PostCallback m_postDisconnect;
    // The shared queue, the I/O side and the main thread's side each start a cache line of
    // their own: on shared lines, every message the main thread read waited for a line the
    // I/O thread had just written.
    static constexpr size_t kCacheLine = 64;
    // Guards the queue; taken inside Locker, never around it.
    alignas(kCacheLine) mutable std::mutex m_threadSafeEventsLock;
    PostEventQueue m_threadSafeEvents;
    // The messages of the read in progress, touched only inside Locker (as every report
    // is): they join the queue under one lock when the read's reports end, not one lock each.
    alignas(kCacheLine) PostEventQueue m_received;
    unsigned m_wanted = 0;  // which kinds have a callback; written under both locks
    // The cost of the events waiting for the main thread: queued, or among the last ones a
    // hand-over in progress took, which its budget may put back. Changed under the queue
    // lock only, read inside Locker. And whether a report paused the reading (set inside
    // Locker, cleared on the main thread).
    std::atomic<size_t> m_waitingCost{0};
    std::atomic<bool> m_receivePaused{false};
    // Main thread only: the events of the hand-over in progress, and how often the queue
    // was cleared (a callback's Close shows as a change). The queues trade buffers, so none
    // allocates once they have grown to the traffic.
    alignas(kCacheLine) PostEventQueue m_handOver;
    size_t m_handOverTailCost = 0;  // of the taken events the budget may put back
    uint64_t m_clearCount = 0;
    float m_postEventProcessGap = 0.02f;
    std::string m_name = "unnamed";
};

}  // namespace GameNet
