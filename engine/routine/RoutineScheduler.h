#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/routine/Routine.h"

namespace engine {

/// One routine started on a component, with its chain of nested routines.
class RoutineTask {
public:
    uint64_t id = 0;
    ObjectId owner = 0;
    Routine::Handle root;
    bool finished = false;
    bool stopRequested = false;
    bool running = false;
    bool failed = false;
};

/// Runs the routines of all components, in the order they were started. The frame loop
/// calls the three passes; each resumes the routines whose wait is over.
class RoutineScheduler {
public:
    enum class Pass { Update, FixedStep, EndOfFrame };

    static RoutineScheduler& Get();

    /// Runs the routine at once up to its first wait. Returns none (with an error line)
    /// for an owner that is not alive.
    RoutineHandle Start(ObjectId owner, Routine routine);
    /// Ends a routine; a running one ends at its next wait.
    void Stop(RoutineHandle handle);
    void StopAllOwnedBy(ObjectId owner);
    /// Ends every routine (shutdown).
    void StopAll();
    bool IsRunning(uint64_t id) const;
    size_t runningCount() const;
    size_t CountOwnedBy(ObjectId owner) const;

    void RunPass(Pass pass);
    void OnFixedStep() { ++m_fixedSteps; }
    uint64_t fixedSteps() const { return m_fixedSteps; }

    /// Sets up the wait of a routine that suspends now; answers whether it is already
    /// over (only an enumerator that is done can be).
    bool BeginWait(Wait& wait);

    ~RoutineScheduler();

private:
    friend class Runtime;
    RoutineScheduler() = default;

    bool IsOver(Wait& wait, Pass pass, bool onlyEndedRoutines);
    void Resume(RoutineTask& task, Routine::Handle leaf);
    void Drop(RoutineTask& task);
    void Sweep();

    std::vector<std::unique_ptr<RoutineTask>> m_tasks;
    std::unordered_map<uint64_t, RoutineTask*> m_byId;
    uint64_t m_nextId = 1;
    uint64_t m_fixedSteps = 0;
    bool m_endedDuringPass = false;
    bool m_inEndOfFramePass = false;
};

}  // namespace engine
