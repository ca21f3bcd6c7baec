#pragma once

#include <memory>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace GameNet {

/// The I/O threads that complete socket operations, shared on purpose by every transport of
/// every client in the process. They start with the first transport and stop (and are
/// joined) when the last one goes.
class IoThreads {
public:
    /// One: every completion handler runs holding TcpSocket::Locker, so a second thread
    /// would add no parallel work, only hand-offs (each completion woke the other thread).
    static constexpr int kThreadCount = 1;

    /// The running threads, started if none run. Not from an I/O thread.
    static std::shared_ptr<IoThreads> Acquire();

    IoThreads();
    ~IoThreads();
    IoThreads(const IoThreads&) = delete;
    IoThreads& operator=(const IoThreads&) = delete;

    asio::io_context& context() { return m_context; }

private:
    asio::io_context m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_threads;
};

}  // namespace GameNet
