/*
 * Moves and places a unit through a navigation agent that is created on first demand.
 * navMeshAgent() builds the agent switched off, SetNavEnable() puts the unit on the mesh and
 * switches it on, and from then on SetPosition() warps the agent instead of moving the transform.
 * The speed, radius and avoidance accessors go to the agent while it is enabled; otherwise the
 * getters fall back to a stored value or zero, and some setters drop what they are given. The
 * mount offset and the kinematic body are set up here too.
 */
#include <algorithm>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "world/NavMeshTool.h"
#include "world/Unit.h"
#include "world/UnitState.h"

// The unit's navigation agent, placement, speeds, avoidance, mount and physics body.

namespace {

constexpr float kStoppingDistance = 0.1f;

std::string PointText(const glm::vec3& p) {
    return fmt::format("({:.2f}, {:.2f}, {:.2f})", p.x, p.y, p.z);
}

}  // namespace

// Returns the cached agent or makes one, so a mere read can add a component and move the unit.
// Null means that no mesh point was found or the component could not be added; nothing is cached
// then, and the next call tries again.
engine::NavMeshAgent* Unit::navMeshAgent() {
    if (engine::NavMeshAgent* agent = m_navMeshAgent.Get()) {
        return agent;
    }
    const std::optional<glm::vec3> found =
        NavMeshTool::FindValidNavMeshPos(transform()->position(), kAreaMask);
    if (!found) {
        return nullptr;
    }
    transform()->SetPosition(*found);
    engine::NavMeshAgent* agent = gameObject()->AddComponent<engine::NavMeshAgent>();
    if (agent == nullptr) {
        return nullptr;
    }
    // Stays off until SetNavEnable(true): asking for the agent does not start navigation, and
    // navEnableRaw() still answers false.
    agent->SetEnabled(false);
    agent->SetSpeed(m_oriMoveSpeed);
    agent->SetAngularSpeed(m_oriFaceSpeed);
    agent->SetAcceleration(MaxAcceleration);
    agent->SetStoppingDistance(kStoppingDistance);
    const glm::vec3 size = boundSize();
    agent->SetHeight(size.y + m_fixHeight);
    // The radius is the bound width times the class-wide scale: a width of 2 at a scale of 0.2
    // gives 0.4.
    agent->SetRadius(size.x * navCollisionScale());
    agent->SetBaseOffset(0.0f);
    // The unit's own avoidance type counts only under collision type 0; under the others the agent
    // starts at 0 and UpdateNavCollision() decides.
    agent->SetObstacleAvoidanceType(navCollisionType() != 0 ? 0 : m_navAvoidanceType);
    agent->SetAutoTraverseOffMeshLink(false);
    agent->SetAreaMask(kAreaMask);
    m_navMeshAgent = agent;
    return agent;
}

// Looks at the cached handle alone and so, unlike navMeshAgent(), creates nothing. Whether the
// object is active is left to navEnable().
bool Unit::navEnableRaw() const {
    const engine::NavMeshAgent* agent = m_navMeshAgent.Get();
    return agent != nullptr && agent->enabled();
}

bool Unit::navEnable() const {
    return navEnableRaw() && gameObject()->activeInHierarchy();
}

void Unit::SetNavEnable(bool enable) {
    if (!enable) {
        if (engine::NavMeshAgent* agent = m_navMeshAgent.Get()) {
            agent->SetEnabled(false);
        }
        return;
    }
    engine::NavMeshAgent* agent = navMeshAgent();
    if (agent == nullptr) {
        return;
    }
    // With no mesh point near, the unit stays where it is and the agent stays off: "not
    // found" is not the origin.
    const std::optional<glm::vec3> found =
        NavMeshTool::FindValidNavMeshPos(transform()->position(), agent->areaMask());
    if (!found) {
        engine::Log::Warning("Invalid nav position: {}", PointText(transform()->position()));
        return;
    }
    // The move comes before the enable, so the agent wakes on the mesh point just found.
    transform()->SetPosition(*found);
    agent->SetEnabled(true);
}

glm::vec3 Unit::position() {
    return transform()->position();
}

// With navigation on, the old path is dropped and the agent is warped; if the warp is refused, a
// mesh point near pos is tried. If there is none, the unit keeps its place, with its path already
// gone. With navigation off, the transform takes any point, on the mesh or not.
void Unit::SetPosition(const glm::vec3& pos) {
    const bool nav = navEnable();
    if (nav) {
        engine::NavMeshAgent* agent = m_navMeshAgent.Get();
        agent->Stop();
        agent->ResetPath();
        if (!agent->Warp(pos)) {
            const std::optional<glm::vec3> found =
                NavMeshTool::FindValidNavMeshPos(pos, agent->areaMask());
            if (!found) {
                engine::Log::Warning("Invalid nav position: {}", PointText(pos));
            } else {
                agent->Warp(*found);
            }
        }
    } else {
        transform()->SetPosition(pos);
    }
    if (engine::Transform* shadow = m_shadowTrans.Get()) {
        glm::vec3 local = shadow->localPosition();
        local.y = 0.01f - (nav ? m_navMeshAgent->baseOffset() : 0.0f);
        shadow->SetLocalPosition(local);
    }
}

float Unit::angle() {
    return transform()->eulerAngles().y;
}

// Builds a rotation about the Y axis from degrees; any pitch or roll the unit had is replaced.
void Unit::SetAngle(float angle) {
    transform()->SetRotation(glm::angleAxis(glm::radians(angle), glm::vec3(0.0f, 1.0f, 0.0f)));
}

// Reads x alone, which speaks for all three axes as long as the scale was set through SetScale().
float Unit::scale() {
    return transform()->localScale().x;
}

void Unit::SetScale(float scale) {
    transform()->SetLocalScale(glm::vec3(scale));
}

void Unit::SetSpeed(float oriMoveSpeed, float curMoveSpeed, float curFaceSpeed) {
    m_oriMoveSpeed = oriMoveSpeed;
    SetCurMoveSpeed(curMoveSpeed);
    SetCurFaceSpeed(curFaceSpeed);
}

float Unit::curMoveSpeed() {
    return navEnableRaw() ? m_navMeshAgent->speed() : m_oriMoveSpeed;
}

// The value is not stored: with the agent off it is dropped, and a new agent starts from
// m_oriMoveSpeed.
void Unit::SetCurMoveSpeed(float v) {
    if (navEnableRaw()) {
        m_navMeshAgent->SetSpeed(v);
    }
}

float Unit::curFaceSpeed() {
    return navEnableRaw() ? m_navMeshAgent->angularSpeed() : m_oriFaceSpeed;
}

// Stored even with the agent off, unlike the move speed, so an agent created later starts with it.
void Unit::SetCurFaceSpeed(float v) {
    m_oriFaceSpeed = v;
    if (navEnableRaw()) {
        m_navMeshAgent->SetAngularSpeed(v);
    }
}

float Unit::curMoveSpeedScale() {
    const float scaleX = transform()->localScale().x;
    // The result is the speed relative to base speed times scale: speed 6 with base 3 and scale 2
    // gives 1. A base or scale near zero would make the quotient meaningless, so it reads as 1.
    if (m_oriMoveSpeed <= 0.01f || scaleX <= 0.01f) {
        return 1.0f;
    }
    return curMoveSpeed() / (m_oriMoveSpeed * scaleX);
}

float Unit::navRadius() const {
    return navEnableRaw() ? m_navMeshAgent->radius() : 0.0f;
}

void Unit::SetNavRadius(float r) {
    if (navEnableRaw()) {
        m_navMeshAgent->SetRadius(r);
    }
}

int Unit::navAvoidanceType() const {
    if (navCollisionType() != 0 || !navEnableRaw()) {
        return 0;
    }
    return m_navMeshAgent->obstacleAvoidanceType();
}

void Unit::SetNavAvoidanceType(int type) {
    if (navCollisionType() != 0) {
        return;
    }
    m_navAvoidanceType = type;
    if (navEnableRaw()) {
        m_navMeshAgent->SetObstacleAvoidanceType(type);
    }
}

int Unit::navAvoidancePriority() const {
    return navEnableRaw() ? m_navMeshAgent->avoidancePriority() : 0;
}

void Unit::SetNavAvoidancePriority(int priority) {
    if (navEnableRaw()) {
        m_navMeshAgent->SetAvoidancePriority(priority);
    }
}

// Type 0 restores the unit's own avoidance type and leaves the priority alone, type 1 makes both
// depend on whether the unit is moving, and other types settle on quality 0 and priority 50.
// Values are compared first, so an unchanged one is not written again.
void Unit::UpdateNavCollision() {
    engine::NavMeshAgent* agent = m_navMeshAgent.Get();
    int quality = 0;
    int priority = 50;
    switch (navCollisionType()) {
        case 0:
            if (agent->obstacleAvoidanceType() != m_navAvoidanceType) {
                agent->SetObstacleAvoidanceType(m_navAvoidanceType);
            }
            return;
        case 1:
            quality = m_isNavMoving ? 1 : 0;
            priority = m_isNavMoving ? 60 : 0;
            break;
        default:
            break;
    }
    if (agent->obstacleAvoidanceType() != quality) {
        agent->SetObstacleAvoidanceType(quality);
    }
    if (agent->avoidancePriority() != priority) {
        agent->SetAvoidancePriority(priority);
    }
}

// Keeps the rider's current position in the mount's local space, so the rider must be in place
// before this call. GetScreenPos() turns the offset back into a world point that follows the
// mount.
void Unit::SetHorse(Unit* horse) {
    m_horse = horse;
    m_horseOffset =
        horse != nullptr ? horse->transform()->InverseTransformPoint(position()) : glm::vec3(0.0f);
}

// Enabled means kinematic, the way SetRigidBodyEnable() sets a body up; a body that is not
// kinematic reads as false.
bool Unit::rigidBodyEnable() const {
    const engine::Rigidbody* body = m_rigidBody.Get();
    return body != nullptr && body->isKinematic();
}

void Unit::SetRigidBodyEnable(bool enable) {
    engine::Rigidbody* body = m_rigidBody.Get();
    if (!enable) {
        if (body != nullptr) {
            engine::Destroy(body);
        }
        m_rigidBody.Reset();
        return;
    }
    // A body already on the object is adopted before a new one is added.
    if (body == nullptr) {
        body = gameObject()->GetComponent<engine::Rigidbody>();
    }
    if (body == nullptr) {
        body = gameObject()->AddComponent<engine::Rigidbody>();
    }
    body->SetIsKinematic(true);
    body->SetUseGravity(false);
    body->SetDetectCollisions(true);
    m_rigidBody = body;
}
