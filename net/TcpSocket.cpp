/*
 * Runs one TCP connection at a time through asio and turns its byte stream into whole messages and
 * back. Connect opens the socket, and ProcessConnect then creates the receive and send records.
 * From there two chains run independently: StartReceive, ProcessReceive and DeliverFrames feed
 * each other until a pause or a close, and SendDequeue, StartSend and ProcessSend repeat until the
 * queue is empty. The chains share the members guarded by Locker. A completion handler first asks
 * the anchor whether the transport still exists, then compares the hash code of its record with
 * the current one, so a late completion cannot touch a newer connection.
 */
#include "net/TcpSocket.h"

#include <algorithm>
#include <cstring>
#include <span>

#include <fmt/format.h>

#include "net/IPv6Support.h"
#include "net/IoThreads.h"
#include "net/SocketError.h"
#include "net/WriteByteStream.h"

namespace GameNet {
namespace {

using asio::ip::tcp;

// The largest body a 2-byte unsigned length can announce. It caps the receive buffer when the
// system grants a larger one.
constexpr int32_t kMaxBody = 65535;

// Called holding Locker. Wraps past 2^32, never giving 0.
int32_t NextHashCode() {
    // Unsigned, because the wrap of a signed counter is undefined. Values from 2^31 up come out
    // negative, so a hash code may be compared for equality or with 0, but its sign means nothing.
    static uint32_t s_last = 0;
    do {
        ++s_last;
    } while (s_last == 0);
    return static_cast<int32_t>(s_last);
}

// The size the system reports for a socket buffer, or the requested one when it reports
// none. Linux reports twice what it grants data (socket(7)) and asio halves that figure, so
// this is the space for data.
int32_t GrantedBufferSize(int reported, int32_t requested) {
    // ProcessConnect passes 0 when the query failed, which selects the requested size.
    return reported > 0 ? reported : requested;
}

}  // namespace

// m_io is declared before m_socket, so the socket is destroyed while the context it is bound to
// still exists. Handlers capture the shared anchor and not this, since they can run after the
// transport is gone.
TcpSocket::TcpSocket(ConnectCallback onConnectSucc, ConnectCallback onConnectFailed,
                     RecvCallback onRecvData, ConnectCallback onDisconnect, ILog& logger,
                     ConnectCallback onRecvComplete)
    : m_io(IoThreads::Acquire()),
      m_anchor(std::make_shared<Anchor>(Anchor{this})),
      m_onConnectSucc(std::move(onConnectSucc)),
      m_onConnectFailed(std::move(onConnectFailed)),
      m_onRecvData(std::move(onRecvData)),
      m_onDisconnect(std::move(onDisconnect)),
      m_onRecvComplete(std::move(onRecvComplete)),
      m_log(logger) {}

TcpSocket::~TcpSocket() {
    std::lock_guard lock(Locker);
    Close(false);
    // Cleared under Locker: a handler already waiting for the lock finds null and returns without
    // touching the members.
    m_anchor->owner = nullptr;
    // m_io goes after the lock is released: the last transport joins the I/O threads,
    // which may be waiting for Locker.
}

int32_t TcpSocket::Connect(const std::string& host, int32_t port) {
    {
        std::lock_guard lock(Locker);
        if (m_socket) {
            LogWarn("already connected");
            return m_socketHashCode;
        }
    }
    // Outside the lock: a slow name service must not hold up other connections' I/O.
    std::string newHost;
    AddressFamily family = AddressFamily::InterNetwork;
    IPv6Support::DetectHost(host, newHost, family);

    std::lock_guard lock(Locker);
    // Asked again because the lock was free during the lookup, and another call may have made a
    // socket meanwhile.
    if (m_socket) {
        LogWarn("already connected");
        return m_socketHashCode;
    }
    asio::error_code ec;
    // This only parses a numeric address and resolves nothing, so a host name left in newHost ends
    // here as an error.
    const asio::ip::address address = asio::ip::make_address(newHost, ec);
    if (ec) {
        LogError(fmt::format("parse ip address(oir={}, new={}) failed", host, newHost));
        return 0;
    }
    // Checked before the cast to 16 bits below, which would turn 65537 into port 1.
    if (port < 0 || port > 65535) {
        LogError(fmt::format("Connect: port {} out of range", port));
        return 0;
    }
    auto socket = std::make_unique<tcp::socket>(m_io->context());
    socket->open(family == AddressFamily::InterNetworkV6 ? tcp::v6() : tcp::v4(), ec);
    // Each step runs only while ec is clear, because the next call would overwrite an earlier
    // error. The buffer sizes are set before connecting since TCP settles its window scaling in
    // the handshake. On failure the local socket is dropped and the members stay as they were.
    if (!ec) {
        socket->set_option(asio::socket_base::receive_buffer_size(ReceiveBufferSize), ec);
    }
    if (!ec) {
        socket->set_option(asio::socket_base::send_buffer_size(SendBufferSize), ec);
    }
    if (ec) {
        LogError(fmt::format("Connect: socket error: {}", SocketError::From(ec).ToString()));
        return 0;
    }
    m_socket = std::move(socket);
    m_socketHashCode = NextHashCode();
    m_connectDone = false;
    m_receivePaused = false;
    auto e = std::make_shared<AsyncEventArgs>();
    e->userToken.socketHashCode = m_socketHashCode;
    m_connectEventArgs = e;
    // Ended by ProcessConnect when the attempt completes, or by Close when it is dropped first.
    m_connecting = engine::IoInFlight::Current()->Begin();
    // The handler needs Locker, so even an immediate completion waits until the hash code is in
    // place and this call has let go of the lock. The report can still arrive before the caller
    // has stored the returned hash code, unless the caller holds Locker itself.
    m_socket->async_connect(tcp::endpoint(address, static_cast<uint16_t>(port)),
                            [anchor = m_anchor, e](const std::error_code& error) {
                                std::lock_guard handlerLock(Locker);
                                if (anchor->owner == nullptr) {
                                    return;
                                }
                                e->socketError = error;
                                anchor->owner->ProcessConnect(*e);
                            });
    return m_socketHashCode;
}

void TcpSocket::ProcessConnect(AsyncEventArgs& e) {
    const SocketError error = SocketError::From(e.socketError);
    // Must come before End: after a Close and a new Connect, m_connecting belongs to the newer
    // attempt, and an aborted older one must not end it.
    if (e.userToken.socketHashCode != m_socketHashCode) {
        LogWarn(fmt::format("CallBackConnect: obsolete event, {}, curHash={}, msgHash={}",
                            error.ToString(), m_socketHashCode, e.userToken.socketHashCode));
        return;
    }
    m_connecting.End();
    if (!m_socket) {
        LogWarn("CallBackConnect: socket = null");
        return;
    }
    if (error.isError()) {
        LogWarn(fmt::format("CallBackConnect: connected failed, error code: {}, hash({})",
                            error.ToString(), m_socketHashCode));
        // The members are cleared before the report, so the callback finds no socket and a Connect
        // made from it starts afresh. The hash code is kept in a local because the report still
        // needs it.
        const int32_t hash = m_socketHashCode;
        std::unique_ptr<tcp::socket> failed = std::move(m_socket);
        m_socketHashCode = 0;
        m_connectEventArgs.reset();
        asio::error_code ignored;
        failed->close(ignored);
        failed.reset();
        if (m_onConnectFailed) {
            m_onConnectFailed(hash);
        }
        return;
    }
    const int32_t hash = m_socketHashCode;
    // Set before the callback, because SocketConnected depends on it and Send would otherwise
    // refuse messages from inside the callback.
    m_connectDone = true;
    asio::error_code ec;
    asio::socket_base::receive_buffer_size receiveSize;
    asio::socket_base::send_buffer_size sendSize;
    m_socket->get_option(receiveSize, ec);
    m_receiveBufferLength = GrantedBufferSize(ec ? 0 : receiveSize.value(), ReceiveBufferSize);
    m_socket->get_option(sendSize, ec);
    m_sendBufferLength = GrantedBufferSize(ec ? 0 : sendSize.value(), SendBufferSize);
    if (m_onConnectSucc) {
        m_onConnectSucc(hash);
    }
    // Compared with the old hash code and not with 0, since the callback may have closed this
    // socket and started another.
    if (m_socketHashCode != hash) {
        return;  // closed by the connected callback
    }
    // Room for two of the longest frames this connection accepts: frames are cut from the
    // buffer whole, and one read can take all the system has queued, which is up to twice
    // the granted buffer size.
    auto recv = std::make_shared<AsyncEventArgs>();
    recv->userToken.socketHashCode = hash;
    // With 32768 bytes granted the longest frame is 32770 and the buffer 65540. With 212992
    // granted the body is capped at 65535, which gives a frame of 65537 and a buffer of 131074.
    const size_t longestFrame =
        static_cast<size_t>(std::min(m_receiveBufferLength, kMaxBody)) + MsgHeadSize;
    recv->buffer.resize(2 * longestFrame);
    recv->offset = 0;
    recv->count = static_cast<int32_t>(recv->buffer.size());
    m_recvAsynEventArgs = recv;
    auto send = std::make_shared<AsyncEventArgs>();
    send->userToken.socketHashCode = hash;
    send->buffer.resize(static_cast<size_t>(m_sendBufferLength));
    send->offset = 0;
    // A count of 0 marks the sender as idle. Send starts a write only in that state and otherwise
    // leaves the message in the queue.
    send->count = 0;
    m_sendAsynEventArgs = send;
    StartReceive(recv);
    // Messages the connected callback sent went into the queue before there was a sender.
    if (!m_queueSendBytes.empty() && m_sendAsynEventArgs->count == 0) {
        SendDequeue(*m_sendAsynEventArgs);
    }
}

// Reads into the window that offset and count describe. The caller holds Locker, has a socket, and
// has no other receive in flight, because a second one would write into the same window. The
// handler's share of e keeps the buffer alive after a Close.
void TcpSocket::StartReceive(const std::shared_ptr<AsyncEventArgs>& e) {
    m_socket->async_read_some(
        asio::buffer(e->buffer.data() + e->offset, static_cast<size_t>(e->count)),
        [anchor = m_anchor, e](const std::error_code& error, size_t got) {
            std::lock_guard lock(Locker);
            if (anchor->owner == nullptr) {
                return;
            }
            TcpSocket& self = *anchor->owner;
            // Counted before the hash code is checked, so receives that end after their connection
            // was closed count too.
            ++self.m_receiveCallCount;
            e->socketError = error;
            e->bytesTransferred = got;
            // Taken before ProcessReceive, which may close the connection and reset the member.
            // The completion report then still follows the last messages of that read, with the
            // hash code of the record.
            const bool current = e->userToken.socketHashCode == self.m_socketHashCode;
            self.ProcessReceive(*e);
            if (current && self.m_onRecvComplete) {
                self.m_onRecvComplete(e->userToken.socketHashCode);
            }
        });
}

// The receive window is the free end of the buffer: whatever the system has is read in
// one go, and every whole frame in the buffer is cut from it in order. A partial frame
// moves to the front and waits for the rest.
void TcpSocket::ProcessReceive(AsyncEventArgs& e) {
    const SocketError error = SocketError::From(e.socketError);
    const int32_t hash = e.userToken.socketHashCode;
    if (hash != m_socketHashCode) {
        LogWarn(fmt::format("CallBackRecv: obsolete event, {}, curHash={}, msgHash={}",
                            error.ToString(), m_socketHashCode, hash));
        return;
    }
    if (error.number == SocketError::kShutdown) {
        Log("CallBackRecv: Socket is shutdown by client");
        return;
    }
    if (!m_socket) {
        LogWarn("CallBackRecv: socket = null");
        return;
    }
    if (!SocketConnected()) {
        LogWarn(std::string("CallBackRecv: Socket not connected: ") + error.name);
        Close(true);
        return;
    }
    if (error.isError()) {
        LogError(fmt::format("CallBackRecv error: error code: {}, hash({})", error.ToString(),
                             m_socketHashCode));
        Close(true);
        return;
    }
    const size_t want = static_cast<size_t>(e.count);
    const size_t got = e.bytesTransferred;
    // DeliverFrames relies on the filled length lying inside the buffer, so a count beyond the
    // window must not reach it.
    if (got > want) {
        LogError(fmt::format("CallBackRecv error: cur recv count({})  want count({}), hash({})",
                             got, want, m_socketHashCode));
        Close(true);
        return;
    }
    if (got == 0) {
        LogWarn(fmt::format("CallBackRecv: Socket closed by peer, hash({})", m_socketHashCode));
        Close(true);
        return;
    }
    // The bytes kept from earlier reads lie before the window, so 1 kept byte and 5 new ones make
    // 6 filled.
    DeliverFrames(e, static_cast<size_t>(e.offset) + got);
}

// Runs on an I/O thread after a read and on the caller's thread from ResumeReceive. For example, 9
// filled bytes hold a frame with length 3 and the start of one with length 5. The first is
// reported and pos becomes 5. The second has only 2 of its 5 body bytes, so the loop ends, 4 bytes
// move to the front and the next read starts at offset 4.
void TcpSocket::DeliverFrames(AsyncEventArgs& e, size_t filled) {
    const int32_t hash = e.userToken.socketHashCode;
    const std::span<const uint8_t> buffer(e.buffer);
    size_t pos = 0;
    bool goOn = true;
    while (goOn && filled - pos >= MsgHeadSize) {
        // The unsigned big-endian header, read in place: the loop condition keeps both of its
        // bytes in the buffer, and this runs once a message.
        const int32_t length = buffer[pos] << 8 | buffer[pos + 1];
        // Nothing in the stream marks where a frame begins, so there is no way to skip a bad
        // length and carry on. The limit also guarantees that a frame fits the buffer whole.
        if (length > m_receiveBufferLength) {
            LogError(fmt::format("CallBackRecv body length overflow: {} > {}", length,
                                 m_receiveBufferLength));
            Close(true);
            return;
        }
        // The loop condition guarantees the 2 header bytes, so the subtraction cannot wrap.
        if (filled - pos - MsgHeadSize < static_cast<size_t>(length)) {
            break;
        }
        const std::span<const uint8_t> message =
            buffer.subspan(pos + MsgHeadSize, static_cast<size_t>(length));
        // Advanced before the callback, so a message that answers with a pause counts as consumed
        // and is not reported again. A length of 0 is reported as an empty message.
        pos += static_cast<size_t>(MsgHeadSize + length);
        goOn = !m_onRecvData || m_onRecvData(hash, message);
        // After a Close the socket and the receive record are gone, so neither the window nor a
        // new receive may be set up.
        if (m_socketHashCode != hash) {
            return;  // closed inside the callback
        }
    }
    const size_t rest = filled - pos;
    if (pos > 0 && rest > 0) {
        // The two ranges can overlap, for instance 10 bytes moved down by 5, which memcpy does not
        // allow.
        std::memmove(e.buffer.data(), e.buffer.data() + pos, rest);
    }
    // When reading goes on, the rest is shorter than one longest frame, so more than half of the
    // buffer is free and the window is never empty. After a pause the rest may hold whole frames,
    // and offset then tells ResumeReceive how many bytes are waiting.
    e.offset = static_cast<int32_t>(rest);
    e.count = static_cast<int32_t>(e.buffer.size() - rest);
    if (!goOn) {
        m_receivePaused = true;
        return;
    }
    // Passes the member because the operation needs shared ownership and e is a plain reference.
    // The hash code check in the loop ensures that both are the same record.
    StartReceive(m_recvAsynEventArgs);
}

void TcpSocket::ResumeReceive() {
    std::lock_guard lock(Locker);
    if (!m_receivePaused || !m_socket || !m_recvAsynEventArgs) {
        return;
    }
    // Cleared first, because a callback may pause again during DeliverFrames, and clearing it
    // afterwards would lose that pause.
    m_receivePaused = false;
    const int32_t hash = m_socketHashCode;
    // A share of its own: a callback that closes the connection resets the member while
    // DeliverFrames is still using the record.
    const std::shared_ptr<AsyncEventArgs> e = m_recvAsynEventArgs;
    DeliverFrames(*e, static_cast<size_t>(e->offset));
    if (m_socketHashCode == hash && m_onRecvComplete) {
        m_onRecvComplete(hash);
    }
}

void TcpSocket::Send(std::vector<uint8_t> bytes) {
    std::lock_guard lock(Locker);
    if (!m_socket) {
        LogWarn("Send: socket = null");
        return;
    }
    if (!SocketConnected()) {
        LogWarn("Send: Socket not connected");
        return;
    }
    m_queueSendBytes.push_back(std::move(bytes));
    if (!m_sendAsynEventArgs) {
        // Only inside the connected callback; the connect handler starts the sender after it.
        LogWarn("Send: send event args = null, the message waits in the queue");
        return;
    }
    // While a write is in flight, its completion takes the next message from the queue. Starting
    // another here would overwrite the frame being sent.
    if (m_sendAsynEventArgs->count == 0) {
        SendDequeue(*m_sendAsynEventArgs);
    }
}

void TcpSocket::SendDequeue(AsyncEventArgs& e) {
    // Loops so that a message too long for the buffer is dropped and the next one tried. Stopping
    // at it would leave the rest of the queue without a write to carry it on. With a buffer of
    // 8192 the longest body is 8190.
    while (!m_queueSendBytes.empty()) {
        std::vector<uint8_t> message = std::move(m_queueSendBytes.front());
        m_queueSendBytes.pop_front();
        const size_t n = message.size();
        if (n + MsgHeadSize > e.buffer.size()) {
            LogWarn(fmt::format("SendDequeue: bytes length overflow: {} > {}", n + MsgHeadSize,
                                e.buffer.size()));
            continue;
        }
        // The cast keeps the 16 bits: a body of 40000 bytes, where the buffer takes it, becomes
        // -25536 and is written as 0x9C 0x40, which reads as 40000 unsigned.
        WriteByteStream::WriteInt16(e.buffer, static_cast<int16_t>(n), 0);
        // An empty vector may give a null pointer, which memcpy does not accept even for 0 bytes.
        if (n > 0) {
            std::memcpy(e.buffer.data() + MsgHeadSize, message.data(), n);
        }
        e.offset = 0;
        e.count = static_cast<int32_t>(n + MsgHeadSize);
        StartSend(m_sendAsynEventArgs);
        return;
    }
    // The queue has run dry, so the sender is marked idle and the next Send starts it again.
    e.offset = 0;
    e.count = 0;
}

// One write may take only part of the window; ProcessSend then calls this again for the remainder.
// The handler shares e, so the bytes stay valid until the system is done with them.
void TcpSocket::StartSend(const std::shared_ptr<AsyncEventArgs>& e) {
    m_socket->async_write_some(
        asio::buffer(e->buffer.data() + e->offset, static_cast<size_t>(e->count)),
        [anchor = m_anchor, e](const std::error_code& error, size_t sent) {
            std::lock_guard lock(Locker);
            if (anchor->owner == nullptr) {
                return;
            }
            e->socketError = error;
            e->bytesTransferred = sent;
            anchor->owner->ProcessSend(*e);
        });
}

void TcpSocket::ProcessSend(AsyncEventArgs& e) {
    const SocketError error = SocketError::From(e.socketError);
    if (e.userToken.socketHashCode != m_socketHashCode) {
        LogWarn(fmt::format("CallBackSend: obsolete event, {}, curHash={}, msgHash={}",
                            error.ToString(), m_socketHashCode, e.userToken.socketHashCode));
        return;
    }
    if (error.number == SocketError::kShutdown) {
        Log("CallBackSend: Socket is shutdown by client");
        return;
    }
    if (!m_socket) {
        LogWarn("CallBackSend: socket = null");
        return;
    }
    if (!SocketConnected()) {
        LogWarn(std::string("CallBackSend: Socket not connected: ") + error.name);
        Close(true);
        return;
    }
    if (error.isError()) {
        LogError(fmt::format("CallBackSend error: error code: {}, hash({})", error.ToString(),
                             m_socketHashCode));
        Close(true);
        return;
    }
    const size_t want = static_cast<size_t>(e.count);
    const size_t got = e.bytesTransferred;
    if (got == want) {
        SendDequeue(e);
    } else if (got < want) {
        // If 600 of 1000 bytes went out, offset grows by 600 and count drops to 400. The count
        // stays above 0, so Send keeps queueing and no other frame gets in between.
        e.offset += static_cast<int32_t>(got);
        e.count -= static_cast<int32_t>(got);
        StartSend(m_sendAsynEventArgs);
    } else {
        LogError(fmt::format("CallBackSend error: cur send count({})  want count({}), hash({})",
                             got, want, m_socketHashCode));
        Close(true);
    }
}

// Also called with Locker already held, by the destructor and the completion handlers, which the
// re-entrant lock allows. Closing with isDisconnect during a connect attempt reports disconnected,
// and no failed report follows because the aborted completion is obsolete by then.
void TcpSocket::Close(bool isDisconnect) {
    std::lock_guard lock(Locker);
    if (!m_socket) {
        return;
    }
    // Asked before the socket is moved out, since SocketConnected looks at m_socket.
    const bool connected = SocketConnected();
    // All state is cleared before the report. A callback that calls Close again finds no socket
    // and returns, and one that calls Connect gets a new socket that the remaining steps, working
    // on locals, leave alone.
    std::unique_ptr<tcp::socket> socket = std::move(m_socket);
    const int32_t hash = m_socketHashCode;
    m_connectEventArgs.reset();
    m_recvAsynEventArgs.reset();
    m_sendAsynEventArgs.reset();
    m_socketHashCode = 0;
    m_connectDone = false;
    m_receivePaused = false;
    m_connecting.End();
    m_queueSendBytes.clear();
    if (isDisconnect && m_onDisconnect) {
        m_onDisconnect(hash);
    }
    asio::error_code ec;
    if (connected) {
        // The member handed to the logger no longer holds this socket's hash code, so the text
        // carries it.
        Log(fmt::format("Close; oir hash({})", hash));
        socket->shutdown(tcp::socket::shutdown_both, ec);
        if (ec) {
            LogWarn(
                fmt::format("Close error: {}: {}", ec.message(), SocketError::From(ec).ToString()));
        }
    }
    // Pending operations of the socket end with "aborted", as obsolete events.
    socket->close(ec);
}

// The caller holds Locker. Asking for the peer's address sends nothing, so a peer that vanished
// silently still counts as connected until the system notices.
bool TcpSocket::SocketConnected() const {
    if (!m_socket || !m_connectDone) {
        return false;
    }
    asio::error_code ec;
    m_socket->remote_endpoint(ec);
    return !ec;
}

int32_t TcpSocket::socketHashCode() const {
    std::lock_guard lock(Locker);
    return m_socketHashCode;
}

bool TcpSocket::isConnected() const {
    std::lock_guard lock(Locker);
    return SocketConnected();
}

std::optional<tcp::endpoint> TcpSocket::remoteEndPoint() const {
    std::lock_guard lock(Locker);
    if (!SocketConnected()) {
        return std::nullopt;
    }
    asio::error_code ec;
    tcp::endpoint peer = m_socket->remote_endpoint(ec);
    // The system can lose the connection between the two queries, and Locker does not prevent
    // that.
    if (ec) {
        return std::nullopt;
    }
    return peer;
}

// The stored size survives a Close, so the receive record decides whether it applies. The result
// is therefore 0 after a close and also inside the connected callback, which runs before the
// record exists.
int32_t TcpSocket::receiveBufferLength() const {
    std::lock_guard lock(Locker);
    return m_recvAsynEventArgs ? m_receiveBufferLength : 0;
}

int32_t TcpSocket::sendBufferLength() const {
    std::lock_guard lock(Locker);
    return m_sendAsynEventArgs ? m_sendBufferLength : 0;
}

uint64_t TcpSocket::receiveCallCount() const {
    std::lock_guard lock(Locker);
    // Neither Connect nor Close resets it, so it adds up over successive connections.
    return m_receiveCallCount;
}

}  // namespace GameNet
