/*
 * Serves an endless stream of equal frames to one loopback client. The constructor opens the
 * listener and builds a block of frames, which a thread then sends round and round. The destructor
 * raises the stop flag, shuts the sockets down to wake that thread, and joins it.
 */
#include "LoopbackSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netbench {

LoopbackSender::LoopbackSender(size_t bodySize) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    // The port was left at 0, so the system picked a free one, read back here.
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    listen(m_listener, 1);
    // About 64 KiB of whole frames per write.
    std::vector<uint8_t> block;
    // Bodies of 100 give 642 frames of 102 bytes, 65484 in all. The empty test admits one frame of
    // any size.
    while (block.size() + bodySize + 2 <= 65536 || block.empty()) {
        block.push_back(static_cast<uint8_t>(bodySize >> 8));
        block.push_back(static_cast<uint8_t>(bodySize));
        block.insert(block.end(), bodySize, 'm');
    }
    m_thread = std::thread([this, block = std::move(block)] { Run(block); });
}

LoopbackSender::~LoopbackSender() {
    m_stop.store(true);
    shutdown(m_listener, SHUT_RDWR);
    const int connection = m_connection.load();
    if (connection >= 0) {
        shutdown(connection, SHUT_RDWR);
    }
    // Joining before closing keeps the thread from using a closed descriptor.
    m_thread.join();
    if (connection >= 0) {
        close(connection);
    }
    close(m_listener);
}

void LoopbackSender::Run(const std::vector<uint8_t>& block) {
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
        // Wraps to 0 at the block's end, where a new frame starts.
        offset = (offset + static_cast<size_t>(sent)) % block.size();
    }
}

}  // namespace netbench
