#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace engine {

/// One client's count of I/O operations in flight: its web requests and file reads, and its
/// connection attempts. The simulated clock reads it so that game time never runs ahead of
/// I/O the game is waiting for (docs/engine.md). An open connection that is idle is no
/// operation in flight.
///
/// Begin on any thread (usually the client's); the token it returns may end the operation on
/// any thread (an I/O thread's completion). Notify, from any thread, says that a result is
/// waiting for the client although nothing has ended yet (a web result queued for its Poll).
class IoInFlight : public std::enable_shared_from_this<IoInFlight> {
public:
    /// Ends its operation when destroyed or reset.
    class Token {
    public:
        Token() = default;
        explicit Token(std::shared_ptr<IoInFlight> io) : m_io(std::move(io)) {}
        Token(Token&& other) noexcept = default;
        Token& operator=(Token&& other) noexcept {
            if (this != &other) {
                End();
                m_io = std::move(other.m_io);
            }
            return *this;
        }
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() { End(); }

        void End() {
            if (m_io) {
                m_io->EndOne();
                m_io.reset();
            }
        }
        bool active() const { return m_io != nullptr; }

    private:
        std::shared_ptr<IoInFlight> m_io;
    };

    /// The current client's (made on first use); shared, so an I/O thread may outlive the
    /// client and still end its operation.
    static const std::shared_ptr<IoInFlight>& Current();

    /// Counts one operation until the token ends it. Only on an IoInFlight owned by a
    /// shared_ptr (Current() is).
    Token Begin();
    void Notify();

    int count() const { return m_count.load(std::memory_order_acquire); }
    /// Changes with every end and every Notify.
    uint64_t generation() const;
    /// Returns once the generation is not seen, or at deadline.
    void WaitForChange(uint64_t seen, std::chrono::steady_clock::time_point deadline);

private:
    void EndOne();

    std::atomic<int> m_count{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_generation = 0;
};

}  // namespace engine
