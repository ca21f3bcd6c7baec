/*
 * Turns what a coroutine awaits into state the scheduler can check. Awaiting a time, frame, handle
 * or enumerator stores a Wait in the coroutine's promise and suspends unless that wait is already
 * over. Awaiting another Routine links the two promises as parent and child and runs the child at
 * once. When the child ends, control goes straight back to the parent, unless their shared task
 * has failed or is to stop.
 */
#include "engine/routine/Routine.h"

#include <exception>

#include "engine/log/Log.h"
#include "engine/routine/RoutineScheduler.h"

namespace engine {

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (m_handle) {
            m_handle.destroy();
        }
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

Routine::~Routine() {
    if (m_handle) {
        m_handle.destroy();
    }
}

// Runs after a coroutine's body has ended. In a failed or stopped chain the parent is not resumed:
// the no-op coroutine returns control to RoutineScheduler::Resume, which drops the whole task. The
// root has no parent, so it marks the task finished instead.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle self) noexcept {
    promise_type& p = self.promise();
    if (p.parent) {
        if (p.task != nullptr && !p.task->failed && !p.task->stopRequested) {
            return p.parent;
        }
    } else if (p.task != nullptr) {
        p.task->finished = true;
    }
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    // A routine's failure ends its whole chain; it never reaches the frame loop.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Write(LogType::Exception, fmt::format("routine failed: {}", e.what()));
    } catch (...) {
        Log::Write(LogType::Exception, "routine failed: unknown exception");
    }
    if (task != nullptr) {
        task->failed = true;
    }
}

std::coroutine_handle<> Routine::promise_type::ChildAwaiter::await_suspend(Handle self) noexcept {
    Handle h = child.m_handle;
    h.promise().parent = self;
    // Sharing the task lets a failure or a stop in the child end the whole chain.
    h.promise().task = self.promise().task;
    self.promise().child = h;
    return h;
}

void Routine::promise_type::ChildAwaiter::await_resume() noexcept {
    if (child.m_handle) {
        Handle parent = child.m_handle.promise().parent;
        if (parent) {
            // Otherwise LeafOf would still follow the link to the ended child and miss the
            // parent's next wait.
            parent.promise().child = {};
        }
    }
}

namespace {

Routine::promise_type::WaitAwaiter Begin(Routine::promise_type* p, Wait w) {
    p->wait = std::move(w);
    const bool over = RoutineScheduler::Get().BeginWait(p->wait);
    if (over) {
        // Lets go of the finished enumerator; the awaiter is then ready, so the coroutine goes on
        // without suspending.
        p->wait = Wait{};
    }
    return {p, over};
}

Wait Make(Wait::Kind kind) {
    Wait w;
    w.kind = kind;
    return w;
}

}  // namespace

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
    return Begin(this, Make(Wait::Kind::Frame));
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitForSeconds s) {
    Wait w = Make(Wait::Kind::Seconds);
    // Still a duration here. BeginWait adds the clock, so 0.5 begun at 10.0 becomes the deadline
    // 10.5.
    w.until = s.seconds;
    return Begin(this, std::move(w));
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(
    WaitForSecondsRealtime s) {
    Wait w = Make(Wait::Kind::Realtime);
    w.until = s.seconds;
    return Begin(this, std::move(w));
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitForEndOfFrame) {
    return Begin(this, Make(Wait::Kind::EndOfFrame));
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitForFixedUpdate) {
    return Begin(this, Make(Wait::Kind::FixedStep));
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(RoutineHandle r) {
    Wait w = Make(Wait::Kind::Routine);
    w.routineId = r.id();
    return Begin(this, std::move(w));
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(
    std::shared_ptr<Enumerator> enumerator) {
    Wait w = Make(Wait::Kind::Enumerator);
    w.enumerator = std::move(enumerator);
    return Begin(this, std::move(w));
}

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(
    const YieldInstruction& instruction) {
    return std::visit([this](const auto& i) { return await_transform(i); }, instruction);
}

}  // namespace engine
