#pragma once

namespace testsupport {

/// A loopback listener whose accept queue is full: further connection attempts to it get no
/// answer (their SYN is dropped and retried), so they stay pending until dropped or the
/// system gives up.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
};

}  // namespace testsupport
