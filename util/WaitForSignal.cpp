/*
 * Implements a completion flag that routines wait on: the setters and Complete pass through one
 * guard, which refuses changes to the shared finished instance, while NestedWait turns what the
 * result slot holds into something the scheduler can wait on.
 */
#include "util/WaitForSignal.h"

#include "engine/log/Log.h"

const std::shared_ptr<WaitForSignal>& WaitForSignal::done() {
    // Made once, on the first call, and given to every caller, so it must be frozen before it is
    // handed out.
    static const std::shared_ptr<WaitForSignal> shared = [] {
        auto s = std::make_shared<WaitForSignal>();
        s->m_isDone = true;
        s->m_frozen = true;
        return s;
    }();
    return shared;
}

bool WaitForSignal::Frozen(const char* what) const {
    if (m_frozen) {
        engine::Log::Warning("WaitForSignal.done is shared and cannot be changed ({})", what);
    }
    return m_frozen;
}

void WaitForSignal::SetIsDone(bool isDone) {
    if (!Frozen("isDone")) {
        m_isDone = isDone;
    }
}

void WaitForSignal::SetCurrent(std::any current) {
    if (!Frozen("Current")) {
        m_current = std::move(current);
    }
}

void WaitForSignal::SetError(std::optional<std::string> error) {
    if (!Frozen("error")) {
        m_error = std::move(error);
    }
}

void WaitForSignal::Complete(std::any result) {
    if (Frozen("Complete")) {
        return;
    }
    // An empty result keeps what the slot already holds, such as a routine handle stored earlier.
    if (result.has_value()) {
        m_current = std::move(result);
    }
    m_isDone = true;
}

std::optional<engine::YieldInstruction> WaitForSignal::NestedWait() const {
    // any_cast matches the exact stored type, so a shared_ptr to some other enumerator class is
    // not found and gives nullopt.
    if (const auto* i = std::any_cast<engine::YieldInstruction>(&m_current)) {
        return *i;
    }
    if (const auto* r = std::any_cast<engine::RoutineHandle>(&m_current)) {
        return engine::YieldInstruction(*r);
    }
    if (const auto* e = std::any_cast<std::shared_ptr<engine::Enumerator>>(&m_current)) {
        return engine::YieldInstruction(*e);
    }
    if (const auto* s = std::any_cast<std::shared_ptr<WaitForSignal>>(&m_current)) {
        return engine::YieldInstruction(std::static_pointer_cast<engine::Enumerator>(*s));
    }
    if (const auto* w = std::any_cast<engine::WaitForSeconds>(&m_current)) {
        return engine::YieldInstruction(*w);
    }
    return std::nullopt;
}
