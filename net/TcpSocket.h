#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "engine/loop/IoInFlight.h"

#include "net/ILog.h"

namespace GameNet {

class IoThreads;

/// The user token of an operation record: the socket the operation was started for.
struct SocketUserToken {
    int32_t socketHashCode = 0;
};

/// One asynchronous operation record (connect, receive or send) of a connection: its
/// buffer, the window of the buffer the operation works on, and its outcome. The operation
/// in flight shares it, so the buffer outlives a connection closed meanwhile.
struct AsyncEventArgs {
    std::vector<uint8_t> buffer;
    int32_t offset = 0;
    int32_t count = 0;
    size_t bytesTransferred = 0;
    std::error_code socketError;
    SocketUserToken userToken;
};

/// Carries whole messages over one TCP connection at a time. Each message travels as a
/// frame: a 2-byte big-endian body length, then the body. Sends are queued and written one
/// frame after another; received bytes are cut into frames.
///
/// Every connection has a hash code, non-zero and new for each socket; every report
/// carries it, and a completion for any other hash code than the current one is logged as
/// obsolete and ignored.
///
/// Threads: completion handlers run on the I/O threads (IoThreads); Connect, Send and
/// Close are called on the main thread. Everything runs holding Locker, and the four
/// callbacks are called holding it, from either kind of thread: they must only queue.
class TcpSocket {
public:
    static constexpr int32_t ReceiveBufferSize = 32768;
    static constexpr int32_t SendBufferSize = 8192;
    static constexpr int32_t MsgHeadSize = 2;

    using ConnectCallback = std::function<void(int32_t socketHashCode)>;
    /// One whole message, valid during the call (the owner copies what it keeps). Answers
    /// true to go on receiving; false pauses the connection's reading after this message:
    /// no receive is started and the bytes already read wait in the buffer until
    /// ResumeReceive. The system's buffers then fill and TCP holds the peer back.
    using RecvCallback =
        std::function<bool(int32_t socketHashCode, std::span<const uint8_t> bytes)>;

    /// The one lock of every transport in the process, shared on purpose by every client (as
    /// the I/O threads are); socket hash codes are counted under it, so each is new in the
    /// whole process. Re-entrant: a callback may call back into its transport.
    static inline std::recursive_mutex Locker;

    /// The logger must outlive the transport; any callback may be empty. onRecvComplete
    /// follows the messages of each read (called once per receive completion of the current
    /// connection, after its last report), so an owner may hand them on as one batch.
    TcpSocket(ConnectCallback onConnectSucc, ConnectCallback onConnectFailed,
              RecvCallback onRecvData, ConnectCallback onDisconnect, ILog& logger,
              ConnectCallback onRecvComplete = {});
    /// Closes without the disconnected report; no callback or log line comes after it.
    /// Main thread, never from inside one of the callbacks: the last transport to go joins
    /// the I/O threads.
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    /// Starts connecting: the hash code of the new socket, the current one (with "already
    /// connected") when a socket exists, or 0 (with an error line, and no report later)
    /// when host gives no address or no socket can be made. Resolving a name blocks.
    int32_t Connect(const std::string& host, int32_t port);
    /// Queues one message body; the transport adds the frame header.
    void Send(std::vector<uint8_t> bytes);
    /// Drops the connection and the queued messages; reports disconnected when isDisconnect.
    void Close(bool isDisconnect);
    /// Goes on reading after the receive callback paused it: first the whole messages
    /// already in the buffer, reported here on the calling thread, then a new receive.
    /// Nothing when the current connection is not paused. Not from inside a callback.
    void ResumeReceive();

    int32_t socketHashCode() const;
    /// A socket exists, its connect completed, and the system still sees it connected.
    bool isConnected() const;
    /// The current socket or nullptr. Only for use while holding Locker.
    asio::ip::tcp::socket* socket() const { return m_socket.get(); }
    /// The peer's address while connected.
    std::optional<asio::ip::tcp::endpoint> remoteEndPoint() const;

    /// Bytes of the current connection's receive buffer (the longest body it takes) and
    /// send buffer (the longest frame it sends): the sizes the system grants for the
    /// requested 32768 and 8192. 0 before a connection is established.
    int32_t receiveBufferLength() const;
    int32_t sendBufferLength() const;
    /// Receive operations completed since construction, for load figures.
    uint64_t receiveCallCount() const;

private:
    // Handlers reach the transport through this; it reads null once the transport is gone.
    struct Anchor {
        TcpSocket* owner = nullptr;
    };

    bool SocketConnected() const;
    void StartReceive(const std::shared_ptr<AsyncEventArgs>& e);
    void StartSend(const std::shared_ptr<AsyncEventArgs>& e);
    void ProcessConnect(AsyncEventArgs& e);
    void ProcessReceive(AsyncEventArgs& e);
    // Reports the whole messages among the first filled bytes of e's buffer, keeps the rest
    // at its front, and starts the next receive unless the owner paused or closed.
    void DeliverFrames(AsyncEventArgs& e, size_t filled);
    void ProcessSend(AsyncEventArgs& e);
    void SendDequeue(AsyncEventArgs& e);
    void Log(const std::string& msg) { m_log.Log(m_socketHashCode, msg); }
    void LogWarn(const std::string& msg) { m_log.LogWarn(m_socketHashCode, msg); }
    void LogError(const std::string& msg) { m_log.LogError(m_socketHashCode, msg); }

    std::shared_ptr<IoThreads> m_io;
    std::shared_ptr<Anchor> m_anchor;
    std::unique_ptr<asio::ip::tcp::socket> m_socket;
    int32_t m_socketHashCode = 0;
    bool m_connectDone = false;    // the connect of m_socket succeeded
    bool m_receivePaused = false;  // the owner asked for no more messages for now
    /// A connect attempt is the client's I/O in flight until it completes or is dropped.
    engine::IoInFlight::Token m_connecting;
    ConnectCallback m_onConnectSucc;
    ConnectCallback m_onConnectFailed;
    RecvCallback m_onRecvData;
    ConnectCallback m_onDisconnect;
    ConnectCallback m_onRecvComplete;
    ILog& m_log;
    std::shared_ptr<AsyncEventArgs> m_connectEventArgs;
    std::shared_ptr<AsyncEventArgs> m_recvAsynEventArgs;
    std::shared_ptr<AsyncEventArgs> m_sendAsynEventArgs;
    std::deque<std::vector<uint8_t>> m_queueSendBytes;
    int32_t m_receiveBufferLength = 0;
    int32_t m_sendBufferLength = 0;
    uint64_t m_receiveCallCount = 0;
};

}  // namespace GameNet
