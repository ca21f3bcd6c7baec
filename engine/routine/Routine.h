#pragma once

#include <coroutine>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/routine/Enumerator.h"
#include "engine/routine/Wait.h"

namespace engine {

class RoutineTask;

/// A step routine: a C++ coroutine that waits on frames, times, other routines and
/// enumerators. Start it on a component with Behaviour::StartRoutine, or co_await it from
/// another routine to run it nested (the caller goes on when it ends).
///
///     Routine Loader::Run() {
///         co_await NextFrame{};
///         co_await WaitForSeconds{0.5f};
///         co_await LoadPart();          // nested
///         co_await signal;              // std::shared_ptr<Enumerator>
///     }
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        Wait wait;
        Handle parent;
        Handle child;
        RoutineTask* task = nullptr;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle self) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        struct WaitAwaiter {
            promise_type* promise;
            bool ready;
            bool await_ready() const noexcept { return ready; }
            void await_suspend(Handle) const noexcept {}
            void await_resume() const noexcept {}
        };
        struct ChildAwaiter;

        WaitAwaiter await_transform(NextFrame);
        WaitAwaiter await_transform(WaitForSeconds w);
        WaitAwaiter await_transform(WaitForSecondsRealtime w);
        WaitAwaiter await_transform(WaitForEndOfFrame);
        WaitAwaiter await_transform(WaitForFixedUpdate);
        WaitAwaiter await_transform(RoutineHandle routine);
        WaitAwaiter await_transform(std::shared_ptr<Enumerator> enumerator);
        template <typename E>
        requires std::is_base_of_v<Enumerator, E> WaitAwaiter
        await_transform(const std::shared_ptr<E>& enumerator) {
            return await_transform(std::static_pointer_cast<Enumerator>(enumerator));
        }
        WaitAwaiter await_transform(const YieldInstruction& instruction);
        ChildAwaiter await_transform(Routine&& child);
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    explicit operator bool() const { return static_cast<bool>(m_handle); }

private:
    friend class RoutineScheduler;
    friend struct promise_type::ChildAwaiter;
    explicit Routine(Handle h) : m_handle(h) {}
    Handle Release() { return std::exchange(m_handle, {}); }

    Handle m_handle;
};

/// co_await of a nested routine: runs it at once; the caller goes on when it ends.
struct Routine::promise_type::ChildAwaiter {
    Routine child;
    bool await_ready() const noexcept { return !child.m_handle; }
    std::coroutine_handle<> await_suspend(Handle self) noexcept;
    void await_resume() noexcept;
};

inline Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
    return ChildAwaiter{std::move(child)};
}

}  // namespace engine
