#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "engine/routine/Enumerator.h"

/// A completion flag with a result slot that a step routine can wait on. An operation
/// that finishes later hands one out at once and sets it done when its work is over;
/// operations that finish at once hand out the shared done().
///
/// The owner completes it by setting Current (if there is a result) and then isDone. While
/// it is not done, Current may hold something the scheduler can wait on itself (a
/// engine::RoutineHandle, a timed wait, another enumerator): that is waited on first.
class WaitForSignal : public engine::Enumerator {
public:
    WaitForSignal() = default;

    /// The shared signal that is done from the start. Nobody can change it: its setters
    /// log a warning and do nothing.
    static const std::shared_ptr<WaitForSignal>& done();

    bool isDone() const { return m_isDone; }
    void SetIsDone(bool isDone);
    const std::any& Current() const { return m_current; }
    void SetCurrent(std::any current);
    /// No effect on waiting.
    const std::optional<std::string>& error() const { return m_error; }
    void SetError(std::optional<std::string> error);

    /// Current = result (when given), then isDone = true.
    void Complete(std::any result = {});

    /// true while not done (keep waiting).
    bool MoveNext() override { return !m_isDone; }
    void Reset() override {}
    std::optional<engine::YieldInstruction> NestedWait() const override;

private:
    bool Frozen(const char* what) const;

    bool m_isDone = false;
    bool m_frozen = false;
    std::any m_current;
    std::optional<std::string> m_error;
};
