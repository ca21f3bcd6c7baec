/*
 * Decides which motion a unit plays and when the animator takes it over. ChangeMotion asks
 * IsChangeMotionEnable and, if allowed, stores the request in m_nextMotionNameHash, where 0 means
 * nothing waits. UpdateMotion sends the stored hash each step until the animator reports it as
 * current, and starts follow-up motions only when nothing waits. ChangeMotionForce skips the check
 * and plays at once. A unit may carry its own motion table, consulted by the calls that ask for
 * it.
 */
#include <cfloat>

#include "engine/app/Trace.h"
#include "engine/scene/GameObject.h"

#include "world/Unit.h"

// The unit's motions: requests under priority, exit-time and replay rules, handed to the
// animator by the motion step through its "index" parameter.

namespace {

constexpr int kBaseLayer = 0;
// How far a replayed or forced motion is advanced at once, so it is current now.
constexpr float kKickSeconds = 0.001f;

}  // namespace

// Null stands for the shared table, and is also the result when custom values are asked for but
// none were added.
const MotionHash::MotionMap* Unit::Table(bool useCustom) const {
    return useCustom ? m_customMotionMap.get() : nullptr;
}

engine::AnimatorStateInfo Unit::CurrentState() const {
    const engine::Animator* a = m_animator.Get();
    return a != nullptr ? a->GetCurrentAnimatorStateInfo(kBaseLayer) : engine::AnimatorStateInfo{};
}

// The hash is remembered even while tracing is off, so the repeat test is right when tracing is
// switched on mid-motion. Replays and forced starts are written even for the same hash.
void Unit::TraceMotion(int32_t nameHash, MotionStart how) {
    // A motion handed over again while it already plays (the move motion, every frame of a
    // walk) is not a new start.
    const bool again = how == MotionStart::Started && nameHash == m_tracedMotionHash;
    m_tracedMotionHash = nameHash;
    if (!engine::Trace::enabled() || again) {
        return;
    }
    const std::string name = MotionHash::HashToName(nameHash);
    engine::Trace::Write("unit_motion", {{"unit", gameObject()->name()},
                                         {"motion", name.empty() ? std::to_string(nameHash) : name},
                                         {"how", how == MotionStart::Started  ? "started"
                                                 : how == MotionStart::Replay ? "replay"
                                                                              : "force"}});
}

int32_t Unit::GetCurMotionHash() const {
    return m_animator.Get() != nullptr ? CurrentState().fullPathHash : 0;
}

// The whole part counts finished passes and the fraction is the progress of the current one, so
// 2.25 is a quarter into the third pass.
float Unit::GetCurMotionProcess() const {
    if (m_animator.Get() == nullptr) {
        return 0.0f;
    }
    const engine::AnimatorStateInfo state = CurrentState();
    // A state of no length counts as played.
    return state.length < FLT_MIN ? 1.0f : state.normalizedTime;
}

float Unit::GetCurMotionExitTime() const {
    if (m_animator.Get() == nullptr) {
        return 0.0f;
    }
    return MotionHash::ExitTime(CurrentState().fullPathHash, m_customMotionMap.get());
}

float Unit::GetCurMotionLength() const {
    const engine::Animator* a = m_animator.Get();
    if (a == nullptr) {
        return 1.0f;
    }
    return CurrentState().length / a->speed();
}

void Unit::AddCustomMotionBase(int32_t nameHash, int32_t priority, float exitTime,
                               float faceExitTime, int32_t rePlayGroup, bool fallbackIdle) {
    if (m_customMotionMap == nullptr) {
        m_customMotionMap = std::make_unique<MotionHash::MotionMap>();
    }
    // Looked up first (warning when the shared table lacks it), then stored.
    MotionHash::GetMotionBase(nameHash, nullptr);
    (*m_customMotionMap)[nameHash] =
        MotionBase{priority, exitTime, faceExitTime, rePlayGroup, fallbackIdle};
}

// The waiting request is weighed first. With one of priority 3 waiting, a request of 5 is accepted
// without looking at the playing state, 2 is refused, and another 3 goes on to the checks against
// the playing state.
bool Unit::IsChangeMotionEnable(int32_t nameHash, bool useCustomMotionMap) const {
    if (m_animator.Get() == nullptr) {
        return false;
    }
    const MotionHash::MotionMap* table = Table(useCustomMotionMap);
    const int32_t p = MotionHash::Priority(nameHash, table);
    if (m_nextMotionNameHash != 0) {
        const int32_t pending = MotionHash::Priority(m_nextMotionNameHash, table);
        if (pending < p) {
            return true;
        }
        if (p < pending) {
            return false;
        }
    }
    const engine::AnimatorStateInfo c = CurrentState();
    // Higher priority cuts in at once, and a looping state gives way to any priority, since a loop
    // has no end to wait for.
    if (MotionHash::Priority(c.fullPathHash, table) < p || c.loop) {
        return true;
    }
    // Group 0 means no group. Motions that share another group may interrupt each other before the
    // exit time, which is also what lets a one-shot motion restart itself early.
    const int32_t group = MotionHash::RePlayGroup(c.fullPathHash, table);
    if (group != 0 && group == MotionHash::RePlayGroup(nameHash, table)) {
        return true;
    }
    // A dead unit stays dead: nothing of lower priority replaces Die, however long it has
    // played (its exit time only ends its own fall back, which it does not have).
    if (c.fullPathHash == MotionHash::Die) {
        return false;
    }
    // Equal or lower priority waits: with an exit time of 0.8 a request at 0.5 is refused and one
    // at 0.85 accepted.
    return GetCurMotionProcess() >= MotionHash::ExitTime(c.fullPathHash, table);
}

bool Unit::IsChangeFaceEnable(bool useCustomMotionMap) const {
    if (m_animator.Get() == nullptr) {
        return false;
    }
    const engine::AnimatorStateInfo c = CurrentState();
    if (c.loop) {
        return true;
    }
    return GetCurMotionProcess() >=
           MotionHash::FaceExitTime(c.fullPathHash, Table(useCustomMotionMap));
}

// The caller must have checked the animator. The parameter is set before the play so the
// controller does not steer back to the motion it was last given.
void Unit::PlayNow(int32_t nameHash) {
    engine::Animator* a = m_animator.Get();
    a->SetInteger(MotionHash::CtrlIndexHash, nameHash);
    a->Play(nameHash, -1, 0.0f);
    a->Update(kKickSeconds);
}

// True means accepted, not yet playing: except for a restart, the hash waits for UpdateMotion. A
// negative speedScale stands for 1, while 0 is kept.
bool Unit::ChangeMotion(int32_t nameHash, float speedScale, bool useCustomMotionMap) {
    if (!m_isActive || !IsChangeMotionEnable(nameHash, useCustomMotionMap)) {
        return false;
    }
    engine::Animator* a = m_animator.Get();
    const engine::AnimatorStateInfo c = CurrentState();
    if (nameHash == c.fullPathHash && !c.loop) {
        // The same one-shot motion again: it restarts now.
        PlayNow(nameHash);
        m_nextMotionNameHash = 0;
        TraceMotion(nameHash, MotionStart::Replay);
    } else {
        m_nextMotionNameHash = nameHash;
    }
    m_nextMotionSpeed = speedScale >= 0.0f ? speedScale : 1.0f;
    if (a->cullingMode() != engine::AnimatorCullingMode::CullCompletely) {
        a->SetCullingMode(engine::AnimatorCullingMode::CullCompletely);
    }
    return true;
}

void Unit::ChangeMotionForce(int32_t nameHash, float speedScale, bool /*useCustomMotionMap*/) {
    engine::Animator* a = m_animator.Get();
    if (nameHash == MotionHash::None || !m_isActive || a == nullptr) {
        return;
    }
    PlayNow(nameHash);
    const float speed = speedScale >= 0.0f ? speedScale : 1.0f;
    a->SetSpeed(speed);
    m_nextMotionSpeed = speed;
    // Left waiting although it already plays: the next UpdateMotion finds it current, sets the
    // speed and clears it, and until then requests of lower priority are refused.
    m_nextMotionNameHash = nameHash;
    if (a->cullingMode() != engine::AnimatorCullingMode::AlwaysAnimate) {
        a->SetCullingMode(engine::AnimatorCullingMode::AlwaysAnimate);
    }
    TraceMotion(nameHash, MotionStart::Force);
}

// A hit in the middle of a float or fall tries to keep the unit there instead of playing the
// requested motion. At 0.2 of FloatUp, for example, a request first tries Floating; only if that
// is refused is the request itself considered.
bool Unit::ChangeAttackedMotion(int32_t nameHash) {
    if (nameHash == MotionHash::None) {
        return false;
    }
    const int32_t c = GetCurMotionHash();
    const float p = GetCurMotionProcess();
    if ((c == MotionHash::FloatUp && p > 0.05f && p < 0.32f) || c == MotionHash::Floating ||
        (c == MotionHash::FloatDown && p < 0.1f)) {
        if (ChangeMotion(MotionHash::Floating, -1.0f, true)) {
            return true;
        }
    }
    // A request for any part of the float sequence starts it from FloatUp; the fall sequence below
    // likewise starts from FallDown.
    if (nameHash == MotionHash::FloatUp || nameHash == MotionHash::Floating ||
        nameHash == MotionHash::FloatDown) {
        return ChangeMotion(MotionHash::FloatUp, -1.0f, true);
    }
    if ((c == MotionHash::FallDown && p > 0.05f && p < 0.8f) || c == MotionHash::Falling ||
        (c == MotionHash::FallUp && p < 0.6f)) {
        if (ChangeMotion(MotionHash::Falling, -1.0f, true)) {
            return true;
        }
    }
    if (nameHash == MotionHash::FallUp || nameHash == MotionHash::Falling ||
        nameHash == MotionHash::FallDown) {
        return ChangeMotion(MotionHash::FallDown, -1.0f, true);
    }
    return ChangeMotion(nameHash, -1.0f, true);
}

bool Unit::ChangeIdleMotion(bool force) {
    if (force) {
        ChangeMotionForce(m_defaultIdleMotionHash, -1.0f, false);
        return true;
    }
    return ChangeMotion(m_defaultIdleMotionHash, -1.0f, false);
}

// Setting the same hash again returns early so that it does not cut off the playing motion; a new
// one replaces that motion at once, whatever its priority.
void Unit::SetDefaultIdleMotionHash(int32_t hash) {
    if (hash == m_defaultIdleMotionHash) {
        return;
    }
    m_defaultIdleMotionHash = hash;
    ChangeMotionForce(hash, -1.0f, false);
}

void Unit::UpdateMotion() {
    engine::Animator* a = m_animator.Get();
    if (a == nullptr) {
        return;
    }
    const engine::AnimatorStateInfo c = CurrentState();
    if (m_nextMotionNameHash != 0) {
        a->SetInteger(MotionHash::CtrlIndexHash, m_nextMotionNameHash);
        if (c.fullPathHash == m_nextMotionNameHash) {
            a->SetSpeed(m_nextMotionSpeed);
            TraceMotion(m_nextMotionNameHash, MotionStart::Started);
            m_nextMotionNameHash = 0;
        } else {
            // A long current state plays faster so that it hands over within about 2 s.
            float speed = m_nextMotionSpeed;
            // A 5 s state gives 0.5 / 0.2 = 2.5 times the speed; states up to 2 s keep the
            // requested one.
            if (c.length * 0.1f > 0.2f) {
                speed *= (c.length * 0.1f) / 0.2f;
            }
            a->SetSpeed(speed);
        }
        return;
    }
    const MotionHash::MotionMap* custom = m_customMotionMap.get();
    if (c.fullPathHash == MotionHash::Floating) {
        if (c.normalizedTime >= MotionHash::ExitTime(MotionHash::Floating, custom)) {
            ChangeMotion(MotionHash::FloatDown, -1.0f, true);
        }
    } else if (c.fullPathHash == MotionHash::Falling) {
        if (c.normalizedTime >= MotionHash::ExitTime(MotionHash::Falling, custom)) {
            ChangeMotion(MotionHash::FallUp, -1.0f, true);
        }
    } else if (c.fullPathHash != m_defaultIdleMotionHash &&
               MotionHash::FallbackIdle(c.fullPathHash, nullptr) &&
               c.normalizedTime >= MotionHash::ExitTime(c.fullPathHash, custom)) {
        // The request is checked against the shared table, though the exit time above honours the
        // unit's own. If it is refused, the state stays past its exit time and the next step asks
        // again.
        ChangeMotion(m_defaultIdleMotionHash, -1.0f, false);
    }
}
