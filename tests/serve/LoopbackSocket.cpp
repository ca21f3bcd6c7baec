#include "LoopbackSocket.h"

#include <algorithm>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servetest {

LoopbackSocket::LoopbackSocket(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        // Resetting to -1 is what marks the failure: connected() turns false, and the destructor
        // does not close the same descriptor twice.
        m_fd = -1;
        return;
    }
    // Each Send goes out as its own segment, so split writes arrive split.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

LoopbackSocket::~LoopbackSocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool LoopbackSocket::Send(std::string_view bytes) {
    size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // send may take only part of the data, so each round goes on from sent. MSG_NOSIGNAL turns
        // a write to a closed peer into an error return, where SIGPIPE would end the test process.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    // Reached at once for empty input, so sending nothing succeeds exactly when the socket is
    // connected.
    return m_fd >= 0;
}

bool LoopbackSocket::Send(const std::vector<uint8_t>& bytes) {
    return Send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

LoopbackSocket::Got LoopbackSocket::ReadSome(std::string& into,
                                             std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (m_fd >= 0) {
        // The cast drops fractions: with 0.9 ms left the result is 0, which counts as a timeout.
        // Stopping at 0 or below also keeps a negative value from poll, which would wait without
        // limit. A retry after a signal computes this afresh, so interruptions don't extend the
        // deadline.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) {
            return Got::Timeout;
        }
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return ready == 0 ? Got::Timeout : Got::Closed;
        }
        char buffer[16384];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An orderly close (0) and a reset (negative) both count as Closed.
        if (n <= 0) {
            return Got::Closed;
        }
        into.append(buffer, static_cast<size_t>(n));
        return Got::Bytes;
    }
    return Got::Closed;
}

std::optional<std::vector<uint8_t>> LoopbackSocket::ReadExactly(size_t count,
                                                                std::chrono::milliseconds max) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + max;
    std::vector<uint8_t> got(count);
    size_t filled = 0;
    // Never more than asked for: the rest belongs to the next read.
    while (filled < count) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        pollfd p{m_fd, POLLIN, 0};
        if (m_fd < 0 || left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            return std::nullopt;
        }
        const ssize_t n = ::recv(m_fd, got.data() + filled, count - filled, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        filled += static_cast<size_t>(n);
    }
    return got;
}

std::optional<std::string> LoopbackSocket::ReadUntilClosed(std::chrono::milliseconds max) {
    // One deadline covers all chunks, so a peer that keeps trickling bytes cannot stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + max;
    std::string got;
    while (true) {
        switch (ReadSome(got, deadline)) {
            case Got::Bytes:
                break;
            case Got::Closed:
                return got;
            case Got::Timeout:
                return std::nullopt;
        }
    }
}

std::string LoopbackSocket::ReadFor(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    std::string got;
    while (ReadSome(got, deadline) == Got::Bytes) {
    }
    return got;
}

std::optional<std::vector<uint8_t>> LoopbackSocket::ReadFrame(std::chrono::milliseconds max) {
    const auto deadline = std::chrono::steady_clock::now() + max;
    const auto head = ReadExactly(2, max);
    if (!head) {
        return std::nullopt;
    }
    // The high byte comes first: 0x01 0x02 gives 1 * 256 + 2 = 258.
    const size_t length = (static_cast<size_t>((*head)[0]) << 8) | (*head)[1];
    // An empty body is a valid frame, so it yields an empty vector, distinct from the nullopt of a
    // failed read.
    if (length == 0) {
        return std::vector<uint8_t>();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return ReadExactly(length, std::max(left, std::chrono::milliseconds(1)));
}

bool LoopbackSocket::WaitClosed(std::chrono::milliseconds max) {
    const auto deadline = std::chrono::steady_clock::now() + max;
    std::string got;
    while (true) {
        switch (ReadSome(got, deadline)) {
            case Got::Bytes:
                if (!got.empty()) {
                    return false;
                }
                break;
            case Got::Closed:
                return got.empty();
            case Got::Timeout:
                return false;
        }
    }
}

}  // namespace servetest
