/*
 * Moves and turns a unit step by step. MoveTo turns a position into a path and records its end in
 * m_curNavPos; UpdateNavMoving then follows it until Arrived, where StopMove resets agent, motion,
 * footsteps and any held action. Facing and knock-back likewise record a goal that UpdateFace and
 * UpdateHitBack work off. FindPathWithAction sits on top: its step issues MoveTo under
 * m_isPathFindAction, so that its own move does not cancel the action while another move or stop
 * does.
 */
#include <cmath>
#include <numbers>
#include <random>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/app/Trace.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"

#include "render/MathTool.h"
#include "world/EffectManager.h"
#include "world/NavMeshTool.h"
#include "world/Unit.h"
#include "world/UnitState.h"

// The unit's walking, facing, knock-back, following and path-finding actions.

/// A path-finding action's callbacks. Units that mirror another's move share the record
/// (each holding its own reference), and its callbacks run at most once between them.
struct Unit::PathFindCallbacks {
    Action doneAction;
    Action breakAction;
    // Set before a callback runs, so that units sharing the record, or the callback itself, cannot
    // end the action twice.
    bool ended = false;
};

namespace {

constexpr float kTurnSmoothTime = 0.03f;
// A move's destination counts as the action's target within this.
constexpr float kSameTarget = 0.1f;

// Measured from +z towards +x, ignoring height: (1, 0, 0) gives 90 and (-1, 0, 0) gives -90, which
// still has to be wrapped.
float Yaw(const glm::vec3& direction) {
    return glm::degrees(std::atan2(direction.x, direction.z));
}

// std::fmod keeps the sign, hence the correction: 450 becomes 90 and -90 becomes 270.
float WrapDegrees(float angle) {
    float a = std::fmod(angle, 360.0f);
    return a < 0.0f ? a + 360.0f : a;
}

nlohmann::ordered_json Point(const glm::vec3& p) {
    return nlohmann::ordered_json::array({p.x, p.y, p.z});
}

bool Near(const glm::vec3& a, const glm::vec3& b) {
    return std::abs(a.x - b.x) < 0.1f && std::abs(a.z - b.z) < 0.1f && std::abs(a.y - b.y) < 1.0f;
}

}  // namespace

bool Unit::isPathFinding() const {
    return m_pathFindCallbacks != nullptr && m_pathFindCallbacks->doneAction &&
           !m_pathFindCallbacks->ended;
}

void Unit::BreakHeldAction() {
    if (m_isPathFindAction || !isPathFinding()) {
        return;
    }
    BreakFindPathAction();
}

// The record is detached and marked before the callback runs, so a callback that starts a new
// action does not have it wiped here.
void Unit::BreakFindPathAction() {
    std::shared_ptr<PathFindCallbacks> held = std::move(m_pathFindCallbacks);
    m_pathFindCallbacks.reset();
    if (held == nullptr || held->ended) {
        return;
    }
    held->ended = true;
    if (engine::Trace::enabled()) {
        engine::Trace::Write("unit_pathfind_cancelled", {{"unit", gameObject()->name()},
                                                         {"target", Point(m_pathFindTargetPos)}});
    }
    if (held->breakAction) {
        held->breakAction();
    }
}

// A call that is too near or without speed returns before touching the path or the held action.
void Unit::MoveTo(const glm::vec3& pos) {
    if (Near(pos, position()) || curMoveSpeed() <= 0.0f) {
        return;
    }
    if (navEnable()) {
        engine::NavMeshAgent* agent = m_navMeshAgent.Get();
        const bool wasMoving = m_isNavMoving;
        if (!m_isNavMoving) {
            agent->ResetPath();
            agent->Resume();
        }
        if (m_curNavMeshPath == nullptr) {
            m_curNavMeshPath = std::make_unique<engine::NavMeshPath>();
        }
        // When no path leads to pos itself, the agent is asked to settle on a destination for it
        // and the path is taken to that.
        bool found = agent->CalculatePath(pos, *m_curNavMeshPath);
        if (!found && agent->SetDestination(pos)) {
            found = agent->CalculatePath(agent->destination(), *m_curNavMeshPath);
        }
        const int corners = found ? NavMeshTool::CachePathCorners(*m_curNavMeshPath) : 0;
        if (corners == 0) {
            StopMove();
            return;
        }
        // The last corner is where the path really ends, which may differ from pos; Arrived
        // measures against it.
        m_curNavPos = NavMeshTool::GetCorner(corners - 1);
        m_isNavMoving = true;
        if (engine::Trace::enabled() && !wasMoving) {
            engine::Trace::Write("unit_move", {{"unit", gameObject()->name()},
                                               {"from", Point(position())},
                                               {"to", Point(m_curNavPos)}});
        }
    }
    BreakHeldAction();
}

void Unit::StopFootsteps() {
    m_footCount = 0;
    if (engine::Transform* effect = m_moveFootEffectTrans.Get()) {
        if (EffectManager* fx = EffectManager::existing()) {
            fx->Pool(effect);
        } else {
            engine::Destroy(effect->gameObject());
        }
    }
    if (m_moveFootSeSource) {
        // Only the play this unit started: the player may sound for someone else by now.
        if (AudioManager* audio = AudioManager::existing()) {
            audio->StopSE(m_moveFootSeSource);
        }
    }
    m_moveFootEffectTrans.Reset();
    m_moveFootSeSource = {};
}

void Unit::StopMove() {
    if (navEnable()) {
        engine::NavMeshAgent* agent = m_navMeshAgent.Get();
        // Undoes the reduced acceleration that UpdateNavMoving leaves when a walk ends during the
        // transition.
        agent->SetAcceleration(MaxAcceleration);
        agent->Stop();
    }
    if (m_animator.Get() != nullptr) {
        // A move motion still waiting for the animator goes too, or the unit would walk on
        // the spot once it is handed over.
        const bool movePending = m_nextMotionNameHash == m_defaultMoveMotionHash;
        // Idle is asked for only when the move motion plays or waits; another waiting motion, such
        // as an attack, is left to take over.
        const bool moving = GetCurMotionHash() == m_defaultMoveMotionHash &&
                            (m_nextMotionNameHash == 0 || movePending);
        if (movePending) {
            // Cleared first, or ChangeMotion would weigh idle against the waiting move motion's
            // priority and could refuse it.
            m_nextMotionNameHash = 0;
        }
        if (moving || movePending) {
            ChangeMotion(m_defaultIdleMotionHash, -1.0f, false);
        }
    }
    m_isNavMoving = false;
    StopFootsteps();
    // Last, because the break callback may start a new move that the steps above would undo.
    BreakHeldAction();
}

bool Unit::Arrived() {
    const glm::vec3 here = position();
    // Within the distance the agent stops at (it stops as soon as it is that close).
    float reach = kArriveDistance;
    if (navEnable()) {
        reach = std::max(reach, m_navMeshAgent->stoppingDistance());
    }
    // Height is tested apart from the flat distance: 1.9 away with a stopping distance of 2 has
    // arrived, but not if the unit is also 1.5 higher. The 1e-3 absorbs rounding.
    const float dx = here.x - m_curNavPos.x;
    const float dz = here.z - m_curNavPos.z;
    return std::sqrt(dx * dx + dz * dz) <= reach + 1e-3f && std::abs(here.y - m_curNavPos.y) < 1.0f;
}

void Unit::UpdateNavMoving(float dt) {
    if (Arrived()) {
        if (engine::Trace::enabled()) {
            engine::Trace::Write("unit_arrived",
                                 {{"unit", gameObject()->name()}, {"at", Point(position())}});
        }
        StopMove();
        return;
    }
    const bool nav = navEnable();
    engine::NavMeshAgent* agent = nav ? m_navMeshAgent.Get() : nullptr;
    if (engine::Animator* a = m_animator.Get()) {
        // Written straight into the slot on each step, without ChangeMotion's priority check,
        // replacing whatever waited there.
        m_nextMotionNameHash = m_defaultMoveMotionHash;
        m_nextMotionSpeed = curMoveSpeedScale();
        if (a->cullingMode() != engine::AnimatorCullingMode::CullUpdateTransforms) {
            a->SetCullingMode(engine::AnimatorCullingMode::CullUpdateTransforms);
        }
        if (GetCurMotionHash() != m_defaultMoveMotionHash) {
            if (!a->IsInTransition(0)) {
                return;  // waits for the controller to start the transition
            }
            if (agent != nullptr) {
                // The agent picks up speed with the blend: a quarter into the transition it has a
                // quarter of the acceleration.
                agent->SetAcceleration(MaxAcceleration *
                                       a->GetAnimatorTransitionInfo(0).normalizedTime);
            }
        } else if (agent != nullptr) {
            agent->SetAcceleration(MaxAcceleration);
        }
    }
    if (agent != nullptr) {
        agent->SetUpdatePosition(true);
        agent->SetUpdateRotation(true);
        bool accepted = agent->SetPath(*m_curNavMeshPath);
        if (!accepted) {
            accepted = agent->SetDestination(m_curNavPos);
            if (accepted) {
                *m_curNavMeshPath = agent->path();
            } else {
                engine::Log::Warning("nav move error");
            }
        }
        if (accepted) {
            // The agent may settle on a slightly different end, and Arrived has to measure to the
            // same one.
            m_curNavPos = agent->destination();
        }
    } else {
        const glm::vec3 here = position();
        const glm::vec3 toward = m_curNavPos - here;
        const float left = glm::length(toward);
        if (left > 0.0f) {
            const glm::vec3 d = toward / left;
            const float step = curMoveSpeed() * dt;
            // The last step ends on the destination instead of passing it.
            transform()->SetPosition(step >= left ? m_curNavPos : here + d * step);
            UpdateFace(WrapDegrees(Yaw(d)), dt);
        }
    }
    // Number of the motion's current pass: 0.4 gives 1 and 1.2 gives 2, so the step sound plays
    // once per pass.
    const int count = static_cast<int>(GetCurMotionProcess()) + 1;
    if (!footSE.empty() && count != m_footCount) {
        if (AudioManager* audio = AudioManager::existing()) {
            m_moveFootSeSource = audio->PlaySE(footSE, position(), 0.0f);
        }
    }
    m_footCount = count;
    if (!footEffect.empty() && m_moveFootEffectTrans.Get() == nullptr) {
        if (EffectManager* fx = EffectManager::existing()) {
            m_moveFootEffectTrans =
                fx->Spawn(footEffect, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), transform(), 0.0f);
        }
    }
}

// ---- Facing -------------------------------------------------------------------------------

void Unit::StartFace(float yaw) {
    m_curFaceAngle = WrapDegrees(yaw);
    m_isFacing = true;
}

// Without turning speed the request is dropped, since UpdateFace could not make progress and
// m_isFacing would stay set.
void Unit::FaceToAngle(float angle) {
    if (curFaceSpeed() <= 0.0f) {
        return;
    }
    StartFace(angle);
}

void Unit::FaceTo(const glm::vec3& vPos) {
    const glm::vec3 here = position();
    if (vPos == here) {
        return;
    }
    FaceToAngle(Yaw(vPos - here));
}

void Unit::FaceToDir(const glm::vec3& vDir) {
    if (glm::dot(vDir, vDir) < 1e-10f) {
        return;
    }
    FaceToAngle(Yaw(vDir));
}

void Unit::FaceBack() {
    FaceToAngle(angle() + 180.0f);
}

void Unit::FaceLeft() {
    FaceToAngle(angle() - 90.0f);
}

void Unit::FaceRight() {
    FaceToAngle(angle() + 90.0f);
}

void Unit::StopFace() {
    m_isFacing = false;
}

// destAngle must already lie in 0 to 360. The turn takes the shorter way: from 350 to 10 the
// difference is 340, over 180, so the step is +20 at most; from 10 to 350 it is -20 at most.
void Unit::UpdateFace(float destAngle, float dt) {
    const float s = curFaceSpeed() * dt;
    const float c = WrapDegrees(angle());
    float step = 0.0f;
    if (destAngle > c) {
        const float d = destAngle - c;
        step = d > 180.0f ? -std::min(s, 360.0f - d) : std::min(s, d);
    } else {
        const float d = c - destAngle;
        step = d > 180.0f ? std::min(s, 360.0f - d) : -std::min(s, d);
    }
    // The speed limit uses dt while the damping uses unscaled time; m_angularSmoothVelocity
    // carries the damping from call to call.
    const float yaw = MathTool::SafeSmoothDampAngle(
        c, c + step, m_angularSmoothVelocity, kTurnSmoothTime, engine::Time::unscaledDeltaTime());
    transform()->SetRotation(glm::angleAxis(glm::radians(yaw), glm::vec3(0.0f, 1.0f, 0.0f)));
    m_isFacing = std::abs(MathTool::DeltaAngle(yaw, destAngle)) > 1.0f;
}

// ---- Knock-back ---------------------------------------------------------------------------

void Unit::HitBack(const glm::vec3& dir, float dis) {
    const float length = glm::length(dir);
    m_hitBackDir = length > 0.0f ? dir / length : glm::vec3(0.0f);
    // A new push replaces what was left of the last one.
    m_hitBackRemainDis = dis;
}

// Each step stops walking first, which also cancels a held path-finding action.
void Unit::UpdateHitBack(float dt) {
    StopMove();
    const float step = HitBackSpeed * dt;
    float amount = step;
    // With 0.3 left and a step of 0.5 the unit moves 0.3, so the distance is not overshot, and -1
    // is left to mark the push as done.
    if (m_hitBackRemainDis <= step) {
        amount = m_hitBackRemainDis;
        m_hitBackRemainDis = -1.0f;
    } else {
        m_hitBackRemainDis -= step;
    }
    engine::Transform* t = transform();
    t->SetLocalPosition(t->localPosition() + m_hitBackDir * amount);
}

// ---- Following ----------------------------------------------------------------------------

void Unit::UpdateFollow() {
    // The caller must make sure there is a target. With followDis 2 the unit rests between 1 and 3
    // away, walks when closer or farther, and from 10 on is put at a random point 2 from the
    // target.
    Unit* target = m_followTarget.Get();
    const glm::vec3 there = target->position();
    const glm::vec3 here = position();
    const float d = glm::distance(here, there);
    if (d >= 10.0f) {
        const float a = std::uniform_real_distribution<float>(
            0.0f, 2.0f * std::numbers::pi_v<float>)(UnitClassState::Get().random);
        SetPosition(there + glm::vec3(std::sin(a), 0.0f, std::cos(a)) * followDis);
    } else if (d < 1.0f || d > followDis + 1.0f) {
        const glm::vec3 away = here - there;
        const float length = glm::length(away);
        const glm::vec3 dir = length > 0.0f ? away / length : glm::vec3(0.0f, 0.0f, 1.0f);
        MoveTo(there + dir * followDis);
    }
}

// ---- Path finding with an action ----------------------------------------------------------

void Unit::FindPathWithAction(const glm::vec3& targetPos, Action doneAction, Action breakAction,
                              float stopDistance) {
    // A null action is only logged; the record is still made, but UpdateFindPathAction passes over
    // it.
    if (!doneAction) {
        engine::Log::Warning("{} FindPathWithAction action is null", ToString());
    }
    glm::vec3 target = targetPos;
    if (engine::NavMeshAgent* agent = navMeshAgent()) {
        // The target is moved onto the mesh by a ray cast through it; without a hit the given
        // position is kept.
        const engine::NavMeshHit hit = NavMeshTool::Raycast(
            targetPos + FixableMistake, targetPos - FixableMistake, agent->areaMask(), 1.0f);
        if (hit.hit) {
            target = hit.position;
        }
    }
    m_pathFindTargetPos = target;
    m_pathFindCallbacks = std::make_shared<PathFindCallbacks>();
    m_pathFindCallbacks->doneAction = std::move(doneAction);
    m_pathFindCallbacks->breakAction = std::move(breakAction);
    m_pathFindStopDistance = stopDistance;
    m_isPathFindAction = false;
}

void Unit::UpdateFindPathAction() {
    if (m_pathFindCallbacks == nullptr || !m_pathFindCallbacks->doneAction) {
        return;
    }
    if (m_pathFindCallbacks->ended) {
        // Another unit that shared the action has ended it.
        m_pathFindCallbacks.reset();
        return;
    }
    const glm::vec3 target = m_pathFindTargetPos;
    if (glm::distance(position(), target) <= m_pathFindStopDistance) {
        // Detached and marked before StopMove, which would otherwise run the break callback of an
        // action that succeeded.
        std::shared_ptr<PathFindCallbacks> held = std::move(m_pathFindCallbacks);
        m_pathFindCallbacks.reset();
        held->ended = true;
        FaceTo(target);
        StopMove();
        if (engine::Trace::enabled()) {
            engine::Trace::Write("unit_pathfind_done",
                                 {{"unit", gameObject()->name()}, {"target", Point(target)}});
        }
        held->doneAction();
        return;
    }
    // Already on the way: asking again would recompute the path on each step.
    if (m_isNavMoving && glm::distance(m_curNavPos, target) <= kSameTarget) {
        return;
    }
    m_isPathFindAction = true;
    MoveTo(target);
    m_isPathFindAction = false;
}

void Unit::SyncMoveState(Unit* srcUnit, Unit* targetUnit) {
    if (srcUnit == nullptr || targetUnit == nullptr) {
        return;
    }
    // srcUnit is the one changed. It moves or stops before taking over the record, because either
    // call can cancel the action held at that time and would end the shared one for both.
    if (targetUnit->m_isNavMoving) {
        srcUnit->MoveTo(targetUnit->m_curNavPos);
    } else {
        srcUnit->StopMove();
    }
    srcUnit->m_pathFindTargetPos = targetUnit->m_pathFindTargetPos;
    srcUnit->m_pathFindCallbacks = targetUnit->m_pathFindCallbacks;
    srcUnit->m_pathFindStopDistance = targetUnit->m_pathFindStopDistance;
    srcUnit->m_isPathFindAction = targetUnit->m_isPathFindAction;
}

bool Unit::IsReachable(const glm::vec3& pos, float mistake) {
    if (!navEnable()) {
        return true;
    }
    const int corners = NavMeshTool::CalculatePath(m_navMeshAgent.Get(), pos);
    if (corners == 0) {
        return false;
    }
    // A partial path still has corners, so its end is compared: ending 1.5 short of pos fails a
    // mistake of 1.
    return glm::distance(NavMeshTool::GetCorner(corners - 1), pos) <= mistake;
}

// Tests only for mesh of the agent's areas within 1 of the point, not whether a path leads there.
bool Unit::IsValidPos(const glm::vec3& targetPos) {
    if (!navEnable()) {
        return true;
    }
    engine::NavMeshHit hit;
    return engine::NavMesh::SamplePosition(targetPos, hit, 1.0f, m_navMeshAgent->areaMask());
}
