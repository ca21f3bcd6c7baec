#pragma once

#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "engine/nav/NavMeshPath.h"
#include "engine/scene/Behaviour.h"

class dtPathCorridor;

namespace engine {

/// Walks its object over the navigation mesh: follows a path (set as a destination or as a
/// path object) with the agent's speed, acceleration and stopping distance, turns at its
/// angular speed, keeps to the mesh when something else moves the node, and steers around
/// other agents of equal or higher importance when its avoidance quality is above 0. Built
/// over Detour's query and path corridor rather than its crowd (docs/navigation.md says
/// why). Paths are computed at once, so pathPending() is always false. Main thread.
class NavMeshAgent : public Behaviour {
    ENGINE_COMPONENT(NavMeshAgent)

public:
    NavMeshAgent();
    ~NavMeshAgent() override;

    /// Units per second.
    float speed() const { return m_speed; }
    void SetSpeed(float v) { m_speed = v; }
    /// Degrees per second.
    float angularSpeed() const { return m_angularSpeed; }
    void SetAngularSpeed(float v) { m_angularSpeed = v; }
    /// Units per second squared, for speeding up and braking alike.
    float acceleration() const { return m_acceleration; }
    void SetAcceleration(float v) { m_acceleration = v; }
    /// The agent stops once the path left is this short.
    float stoppingDistance() const { return m_stoppingDistance; }
    void SetStoppingDistance(float v) { m_stoppingDistance = v; }
    float radius() const { return m_radius; }
    void SetRadius(float v) { m_radius = v; }
    float height() const { return m_height; }
    void SetHeight(float v) { m_height = v; }
    /// How far above the mesh the node stands.
    float baseOffset() const { return m_baseOffset; }
    void SetBaseOffset(float v) { m_baseOffset = v; }
    /// 0 none, 1 low quality, 2 medium, 3 good, 4 high.
    int obstacleAvoidanceType() const { return m_avoidanceType; }
    void SetObstacleAvoidanceType(int v);
    /// 0 to 99; lower is more important. An agent avoids only agents whose priority is
    /// not above its own.
    int avoidancePriority() const { return m_avoidancePriority; }
    void SetAvoidancePriority(int v);
    bool autoTraverseOffMeshLink() const { return m_autoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool v) { m_autoTraverseOffMeshLink = v; }
    int areaMask() const { return m_areaMask; }
    void SetAreaMask(int v) { m_areaMask = v; }
    /// Whether the agent writes the node's position and its yaw.
    bool updatePosition() const { return m_updatePosition; }
    void SetUpdatePosition(bool v) { m_updatePosition = v; }
    bool updateRotation() const { return m_updateRotation; }
    void SetUpdateRotation(bool v) { m_updateRotation = v; }

    /// From the agent's position; false (path cleared) when there is none.
    bool CalculatePath(const glm::vec3& target, NavMeshPath& path);
    /// Plans to the mesh point nearest target; false when there is none near it or the
    /// agent is off the mesh.
    bool SetDestination(const glm::vec3& target);
    /// Follows the path from wherever the agent is along it (or from its position to the
    /// path's start); false for an invalid path or one of another mesh.
    bool SetPath(const NavMeshPath& path);
    const glm::vec3& destination() const { return m_destination; }
    /// The path left, from the agent's position.
    NavMeshPath path() const;
    bool hasPath() const { return m_hasPath; }
    bool pathPending() const { return false; }
    void ResetPath();
    bool isStopped() const { return m_stopped; }
    void SetIsStopped(bool stopped) { m_stopped = stopped; }
    void Stop() { m_stopped = true; }
    void Resume() { m_stopped = false; }
    /// Moves the agent (and the node) to the mesh point nearest pos; false when there is
    /// none close to it.
    bool Warp(const glm::vec3& pos);
    /// Along the path; 0 without one.
    float remainingDistance() const { return m_remainingDistance; }
    const glm::vec3& velocity() const { return m_velocity; }
    const glm::vec3& desiredVelocity() const { return m_desiredVelocity; }
    /// The agent's own position on the mesh (without the base offset).
    const glm::vec3& nextPosition() const { return m_position; }
    bool isOnNavMesh() const { return m_onMesh; }

    /// One step of dt seconds; Update runs it with the frame time.
    void Step(float dt);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    bool Place(const glm::vec3& pos);
    bool EnsureOnMesh();
    void FollowNode();
    /// The next corners of the corridor and the path left through them.
    struct Corners {
        static constexpr int kMax = 4;
        glm::vec3 points[kMax];
        int count = 0;
        bool reachesEnd = true;
        float remaining = 0.0f;
    };
    void FindCorners(Corners& out);
    glm::vec3 Steer();
    glm::vec3 Avoid(const glm::vec3& desired);
    void Turn(const glm::vec3& direction, float dt);
    void WriteNode();
    float MeasureRemaining(bool* reachesEnd);

    std::unique_ptr<dtPathCorridor> m_corridor;
    float m_speed = 3.5f;
    float m_angularSpeed = 120.0f;
    float m_acceleration = 8.0f;
    float m_stoppingDistance = 0.0f;
    float m_radius = 0.5f;
    float m_height = 2.0f;
    float m_baseOffset = 0.0f;
    int m_avoidanceType = 4;
    int m_avoidancePriority = 50;
    bool m_autoTraverseOffMeshLink = true;
    int m_areaMask = -1;
    bool m_updatePosition = true;
    bool m_updateRotation = true;

    glm::vec3 m_position{0.0f};
    glm::vec3 m_velocity{0.0f};
    glm::vec3 m_desiredVelocity{0.0f};
    glm::vec3 m_destination{0.0f};
    glm::vec3 m_written{0.0f};  // the node position the agent last wrote
    float m_remainingDistance = 0.0f;
    uint64_t m_pathSerial = 0;  // of the path object last set, 0 for none
    int m_meshId = 0;           // the mesh the agent stands on
    bool m_onMesh = false;
    bool m_hasPath = false;
    bool m_stopped = false;
    bool m_registered = false;
};

}  // namespace engine
