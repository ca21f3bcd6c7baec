/*
 * Takes a loopback port, listens on it and fills the queue with a connection of its own. Nothing
 * here accepts, so that connection keeps its place until the destructor closes both sockets.
 */
#include "tests/support/SilentListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

SilentListener::SilentListener() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The bind used port 0, so the system chose one; getsockname writes it into address, which the
    // connect below reuses.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(m_listener, 0);
    m_port = ntohs(address.sin_port);
    // The one connection a queue of 0 holds.
    m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

SilentListener::~SilentListener() {
    ::close(m_filler);
    ::close(m_listener);
}

}  // namespace testsupport
