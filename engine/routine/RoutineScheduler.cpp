/*
 * Keeps the started routines as tasks in start order and resumes each one when its wait is over.
 * Start runs a routine up to its first suspension; after that RunPass finds the innermost
 * coroutine of each task, asks IsOver about its wait and resumes it. A task that ends is dropped
 * at once, which destroys its coroutine frames, but its entry stays in the list until Sweep. That
 * keeps indices and references valid while routines start or stop others in the middle of a pass.
 */
#include "engine/routine/RoutineScheduler.h"

#include <algorithm>
#include <exception>

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/loop/Time.h"

namespace engine {
namespace {

// Rounds of re-checking, in one update pass, the routines that wait for a routine that
// ended during the pass; bounded so a ring of routines cannot spin a frame forever.
constexpr int kMaxEndedRounds = 8;

// A throwing enumerator counts as finished, so the routine waiting on it goes on rather than
// failing.
bool MoveNextSafe(Enumerator& e) {
    try {
        return e.MoveNext();
    } catch (const std::exception& ex) {
        Log::Write(LogType::Exception, fmt::format("enumerator failed: {}", ex.what()));
    } catch (...) {
        Log::Write(LogType::Exception, "enumerator failed: unknown exception");
    }
    return false;
}

// Only the innermost nested routine is really waiting; its callers are suspended until it ends.
Routine::Handle LeafOf(Routine::Handle h) {
    while (h && h.promise().child) {
        h = h.promise().child;
    }
    return h;
}

}  // namespace

bool RoutineHandle::isRunning() const {
    Runtime* rt = Runtime::Current();
    return rt != nullptr && rt->routines().IsRunning(m_id);
}

// Needs a current runtime; Behaviour tests for one before calling.
RoutineScheduler& RoutineScheduler::Get() {
    return Runtime::Current()->routines();
}

RoutineScheduler::~RoutineScheduler() { StopAll(); }

void RoutineScheduler::StopAll() {
    // A dropped routine's locals may start or stop others: walk by index.
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        Drop(*m_tasks[i]);
    }
    Sweep();
}

RoutineHandle RoutineScheduler::Start(ObjectId owner, Routine routine) {
    ENGINE_FAIL_IF(ObjectDB::Find(owner) == nullptr, RoutineHandle{},
                   "StartRoutine: the owning component is not alive");
    ENGINE_FAIL_IF(!routine, RoutineHandle{}, "StartRoutine: empty routine");
    auto task = std::make_unique<RoutineTask>();
    RoutineTask& t = *task;
    t.id = m_nextId++;
    t.owner = owner;
    t.root = routine.Release();
    t.root.promise().task = &t;
    m_byId.emplace(t.id, &t);
    m_tasks.push_back(std::move(task));
    // The task is registered first because the routine may stop itself or start others during this
    // call. It may even end here, in which case the returned handle has an id but isRunning() is
    // false.
    Resume(t, t.root);
    return RoutineHandle(t.id);
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    auto it = m_byId.find(handle.id());
    if (it == m_byId.end() || it->second->finished) {
        return;
    }
    RoutineTask& task = *it->second;
    // A coroutine that is executing cannot be destroyed, so it is only flagged and Resume drops it
    // once control comes back. Ids that are unknown or already swept are ignored above.
    if (task.running) {
        task.stopRequested = true;
    } else {
        Drop(task);
    }
}

void RoutineScheduler::StopAllOwnedBy(ObjectId owner) {
    for (size_t i = 0; i < m_tasks.size(); ++i) {
        RoutineTask& task = *m_tasks[i];
        if (task.owner == owner && !task.finished) {
            Stop(RoutineHandle(task.id));
        }
    }
}

// A routine asked to stop counts as ended right away, even while its code is still executing.
bool RoutineScheduler::IsRunning(uint64_t id) const {
    auto it = m_byId.find(id);
    return it != m_byId.end() && !it->second->finished && !it->second->stopRequested &&
           !it->second->failed;
}

size_t RoutineScheduler::runningCount() const {
    return static_cast<size_t>(std::count_if(m_tasks.begin(), m_tasks.end(),
                                             [this](const auto& t) { return IsRunning(t->id); }));
}

size_t RoutineScheduler::CountOwnedBy(ObjectId owner) const {
    return static_cast<size_t>(std::count_if(m_tasks.begin(), m_tasks.end(), [&](const auto& t) {
        return t->owner == owner && IsRunning(t->id);
    }));
}

// Stamps the wait with the current frame and step, then turns a duration into a deadline. A timed
// wait must pass through here only once, or the clock would be added twice; IsOver calls it again
// for enumerators only.
bool RoutineScheduler::BeginWait(Wait& wait) {
    wait.frame = Time::frameCount();
    wait.fixedStep = m_fixedSteps;
    wait.beganAtEndOfFrame = m_inEndOfFramePass;
    switch (wait.kind) {
        case Wait::Kind::Seconds:
            wait.until += Time::timeAsDouble();
            return false;
        case Wait::Kind::Realtime:
            wait.until += Time::realtimeSinceStartupAsDouble();
            return false;
        case Wait::Kind::Routine:
            return !IsRunning(wait.routineId);
        case Wait::Kind::Enumerator: {
            if (!wait.enumerator || !MoveNextSafe(*wait.enumerator)) {
                return true;
            }
            wait.nested.reset();
            if (auto nested = wait.enumerator->NestedWait()) {
                auto inner = std::make_unique<Wait>();
                std::visit(
                    [&](const auto& i) {
                        using I = std::decay_t<decltype(i)>;
                        if constexpr (std::is_same_v<I, WaitForSeconds>) {
                            inner->kind = Wait::Kind::Seconds;
                            inner->until = i.seconds;
                        } else if constexpr (std::is_same_v<I, WaitForSecondsRealtime>) {
                            inner->kind = Wait::Kind::Realtime;
                            inner->until = i.seconds;
                        } else if constexpr (std::is_same_v<I, RoutineHandle>) {
                            inner->kind = Wait::Kind::Routine;
                            inner->routineId = i.id();
                        } else if constexpr (std::is_same_v<I, std::shared_ptr<Enumerator>>) {
                            inner->kind = Wait::Kind::Enumerator;
                            inner->enumerator = i;
                        } else {
                            // Frame-phase waits are checked in the update pass like a frame.
                            inner->kind = Wait::Kind::Frame;
                        }
                    },
                    *nested);
                // A nested wait that is already over is not kept, so MoveNext is next called in a
                // later frame.
                if (!BeginWait(*inner)) {
                    wait.nested = std::move(inner);
                }
            }
            return false;
        }
        default:
            return false;
    }
}

// Decides whether a wait ends in this pass. With onlyEndedRoutines set, only waits on a routine,
// directly or through an enumerator's nested wait, can end. The frame comparison holds a wait back
// until a later frame: WaitForSeconds{0} begun in frame 7 ends in frame 8 at the earliest.
bool RoutineScheduler::IsOver(Wait& wait, Pass pass, bool onlyEndedRoutines) {
    const int frame = Time::frameCount();
    switch (wait.kind) {
        case Wait::Kind::None:
            return !onlyEndedRoutines;
        case Wait::Kind::Frame:
            return !onlyEndedRoutines && pass == Pass::Update && frame > wait.frame;
        case Wait::Kind::Seconds:
            return !onlyEndedRoutines && pass == Pass::Update && frame > wait.frame &&
                   Time::timeAsDouble() >= wait.until;
        case Wait::Kind::Realtime:
            return !onlyEndedRoutines && pass == Pass::Update && frame > wait.frame &&
                   Time::realtimeSinceStartupAsDouble() >= wait.until;
        case Wait::Kind::EndOfFrame:
            // Begun during frame 7's updates, this ends in frame 7; begun inside frame 7's
            // end-of-frame pass, it ends in frame 8.
            return !onlyEndedRoutines && pass == Pass::EndOfFrame &&
                   (frame > wait.frame || !wait.beganAtEndOfFrame);
        case Wait::Kind::FixedStep:
            // OnFixedStep must have raised the counter since the wait began, or the pass resumes
            // nothing.
            return !onlyEndedRoutines && pass == Pass::FixedStep && m_fixedSteps > wait.fixedStep;
        case Wait::Kind::Routine:
            return pass == Pass::Update && !IsRunning(wait.routineId);
        case Wait::Kind::Enumerator:
            if (pass != Pass::Update) {
                return false;
            }
            if (wait.nested) {
                if (!IsOver(*wait.nested, pass, onlyEndedRoutines)) {
                    return false;
                }
                wait.nested.reset();
            } else if (onlyEndedRoutines || frame <= wait.frame) {
                // Without a nested wait the enumerator is asked once per frame, and not in the
                // extra rounds.
                return false;
            }
            // Checks again now; BeginWait also takes the next nested wait, if any.
            return BeginWait(wait);
    }
    return false;
}

void RoutineScheduler::Resume(RoutineTask& task, Routine::Handle leaf) {
    task.running = true;
    leaf.resume();
    task.running = false;
    // Control returns here when the chain suspends or ends, the first point where its frames can
    // be destroyed.
    if (task.finished || task.failed || task.stopRequested) {
        Drop(task);
    }
}

void RoutineScheduler::Drop(RoutineTask& task) {
    // Marked finished before the frame is destroyed, so a destructor that stops this same routine
    // finds nothing to do. Taking the handle out of root likewise makes a second Drop harmless.
    task.finished = true;
    m_endedDuringPass = true;
    if (task.root) {
        // Destroying the root frame destroys the nested routines it owns.
        Routine::Handle root = std::exchange(task.root, {});
        root.destroy();
    }
}

// Round 0 checks every wait; further rounds, in the update pass only, serve routines whose awaited
// routine has just ended. If A waits on B and B comes later in the list, A is checked too early in
// round 0 but resumes in round 1 of the same frame. Whatever is left after the last round waits
// for the next update pass.
void RoutineScheduler::RunPass(Pass pass) {
    m_inEndOfFramePass = pass == Pass::EndOfFrame;
    for (int round = 0; round < kMaxEndedRounds; ++round) {
        m_endedDuringPass = false;
        const bool onlyEnded = round > 0;
        for (size_t i = 0; i < m_tasks.size(); ++i) {
            RoutineTask& task = *m_tasks[i];
            if (task.finished || !task.root) {
                continue;
            }
            Routine::Handle leaf = LeafOf(task.root);
            Wait& wait = leaf.promise().wait;
            if (IsOver(wait, pass, onlyEnded)) {
                // Must come before Resume, which may store the routine's next wait here or destroy
                // the frame that holds it.
                wait = Wait{};
                Resume(task, leaf);
            }
        }
        if (pass != Pass::Update || !m_endedDuringPass) {
            break;
        }
    }
    m_inEndOfFramePass = false;
    Sweep();
}

// Removes ended tasks from both the list and the id map, which holds plain pointers into the
// list's tasks.
void RoutineScheduler::Sweep() {
    std::erase_if(m_tasks, [this](const std::unique_ptr<RoutineTask>& t) {
        if (t->finished) {
            m_byId.erase(t->id);
            return true;
        }
        return false;
    });
}

}  // namespace engine
