#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace engine {

class Enumerator;

/// Waits one frame (resumes in the next frame's routine pass).
struct NextFrame {};
/// Waits scaled game seconds.
struct WaitForSeconds {
    float seconds;
};
/// Waits real seconds, whatever the time scale.
struct WaitForSecondsRealtime {
    float seconds;
};
/// Resumes after the frame's late updates, in the same frame when yielded before then.
struct WaitForEndOfFrame {};
/// Resumes after the next physics step.
struct WaitForFixedUpdate {};

/// A routine started on a component, by id; 0 is none. Waiting on it waits until it ends
/// (finishes, is stopped, or dies with its component).
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id) : m_id(id) {}
    uint64_t id() const { return m_id; }
    /// Still running: not finished, not stopped.
    bool isRunning() const;
    explicit operator bool() const { return m_id != 0; }
    friend bool operator==(RoutineHandle a, RoutineHandle b) { return a.m_id == b.m_id; }

private:
    uint64_t m_id = 0;
};

/// Something a routine can wait on, as a value an enumerator can hand out.
using YieldInstruction =
    std::variant<NextFrame, WaitForSeconds, WaitForSecondsRealtime, WaitForEndOfFrame,
                 WaitForFixedUpdate, RoutineHandle, std::shared_ptr<Enumerator>>;

/// The step-routine enumerator protocol. A routine that waits on an enumerator calls
/// MoveNext at once and then once per frame, and goes on when it answers false. While it
/// answers true and NestedWait() gives something, that is waited on first.
class Enumerator {
public:
    virtual ~Enumerator() = default;
    /// true: keep waiting.
    virtual bool MoveNext() = 0;
    virtual void Reset() {}
    virtual std::optional<YieldInstruction> NestedWait() const { return std::nullopt; }
};

}  // namespace engine
