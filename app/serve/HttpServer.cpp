#include "app/serve/HttpServer.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/serve/ConnectionStream.h"

namespace {

// The kernel caps it at net.core.somaxconn. cpp-httplib listens with 5, and the connections
// a burst drops wait for their SYN to be sent again, 1, 3, 7 s later.
constexpr int kListenBacklog = 4096;

}  // namespace

HttpServer::~HttpServer() {
    if (m_wake >= 0) {
        ::close(m_wake);
    }
}

bool HttpServer::Prepare(std::string* error) {
    if (m_wake < 0) {
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    if (m_wake < 0 && error != nullptr) {
        *error = fmt::format("cannot make the stop signal: {}", std::strerror(errno));
    }
    return m_wake >= 0;
}

bool HttpServer::WidenBacklog() {
    return ::listen(svr_sock_, kListenBacklog) == 0;
}

void HttpServer::WakeIdleConnections() {
    if (m_wake < 0) {
        return;
    }
    // Never read back, so the signal stays up for every later wait; the counter does not
    // fill up from ones, so the write cannot fail.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

bool HttpServer::WaitForRequest(socket_t sock) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    pollfd entries[2] = {{sock, POLLIN, 0}, {m_wake, POLLIN, 0}};
    while (true) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready = ::poll(entries, 2, static_cast<int>(left > 0 ? left : 0));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && entries[1].revents == 0 && entries[0].revents != 0;
    }
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    using std::chrono::microseconds;
    using std::chrono::seconds;
    ConnectionStream stream(sock, seconds(read_timeout_sec_) + microseconds(read_timeout_usec_),
                            seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
    bool served = false;
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        if (!stream.buffered() && !WaitForRequest(sock)) {
            break;
        }
        bool closed = false;
        served = process_request(stream, left == 1, closed, {});
        if (!served || closed) {
            break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}
