/*
 * Carries one connection's bytes between cpp-httplib and its socket, with each wait done by poll
 * before the recv or send. Small reads are served from m_buffer, where m_begin to m_end marks the
 * bytes not yet taken; it is refilled only once empty, which keeps the bytes in order. The socket
 * is borrowed: nothing here closes it.
 */
#include "app/serve/ConnectionStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Rounds up so that 500 microseconds become 1 ms and not 0, which would not wait at all. Negative
// times become 0, because poll takes a negative timeout as forever.
int Milliseconds(std::chrono::microseconds time) {
    return static_cast<int>(std::max<std::chrono::microseconds::rep>(
        0, std::chrono::ceil<std::chrono::milliseconds>(time).count()));
}

// true when the socket has the events within the time.
bool WaitFor(socket_t sock, short events, int timeoutMs) {
    pollfd entry{sock, events, 0};
    while (true) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // poll also reports errors and hang-ups here, whatever events were asked for; the recv or
        // send that follows finds out which.
        return ready > 0;
    }
}

using NameOf = int (*)(int, sockaddr*, socklen_t*);

void Address(socket_t sock, NameOf name, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    // The numeric flags keep this from making a name lookup. On failure ip and port keep the
    // caller's values.
    if (name(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host,
                      service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return;
    }
    ip = host;
    port = std::atoi(service);
}

}  // namespace

ConnectionStream::ConnectionStream(socket_t sock, std::chrono::microseconds readTimeout,
                                   std::chrono::microseconds writeTimeout)
    : m_sock(sock),
      m_readTimeoutMs(Milliseconds(readTimeout)),
      m_writeTimeoutMs(Milliseconds(writeTimeout)) {}

bool ConnectionStream::is_readable() const {
    // Buffered bytes have already left the socket, so poll alone would miss them.
    return buffered() || WaitFor(m_sock, POLLIN, m_readTimeoutMs);
}

bool ConnectionStream::is_writable() const {
    if (!WaitFor(m_sock, POLLOUT, m_writeTimeoutMs)) {
        return false;
    }
    // A closed peer makes the socket readable, so with nothing to read there is no close to look
    // for.
    if (!WaitFor(m_sock, POLLIN, 0)) {
        return true;
    }
    char byte = 0;
    // Peeking leaves the byte for the next read. A result of 0 means the peer closed its side.
    const ssize_t peeked = ::recv(m_sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked > 0 || (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (!buffered()) {
        if (!WaitFor(m_sock, POLLIN, m_readTimeoutMs)) {
            return -1;
        }
        ssize_t got = 0;
        do {
            // A read of at least the buffer's size goes straight to the caller and saves a copy; a
            // smaller one fills the buffer.
            got = size >= m_buffer.size() ? ::recv(m_sock, ptr, size, 0)
                                          : ::recv(m_sock, m_buffer.data(), m_buffer.size(), 0);
        } while (got < 0 && errno == EINTR);
        if (got <= 0 || size >= m_buffer.size()) {
            return got;
        }
        m_begin = 0;
        m_end = static_cast<size_t>(got);
    }
    // Hands out what is there without waiting for more: 100 bytes asked for with 10 buffered
    // returns 10.
    const size_t count = std::min(size, m_end - m_begin);
    std::memcpy(ptr, m_buffer.data() + m_begin, count);
    m_begin += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (!WaitFor(m_sock, POLLOUT, m_writeTimeoutMs)) {
        return -1;
    }
    ssize_t sent = 0;
    do {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE,
        // which by default ends the process. Fewer bytes than asked for may be sent, so the caller
        // goes on from the returned count.
        sent = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    Address(m_sock, &::getpeername, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    Address(m_sock, &::getsockname, ip, port);
}
