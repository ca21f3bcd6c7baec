#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/anim/Animator.h"
#include "engine/collision/Collider.h"
#include "engine/collision/Rigidbody.h"
#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshPath.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Transform.h"

#include "world/AudioManager.h"
#include "world/MotionHash.h"
#include "world/UnitTrigger.h"

namespace engine {
class Light;
}

/// A character of the 3D world (player, monster, companion, mount, the camera's anchor).
/// Scripts drive it only through this class: which motion to play (under the priority,
/// exit-time and replay rules of MotionHash), where to walk on the navigation mesh, which
/// way to face, whom to follow, what to ride and when it is knocked back; it calls the
/// script back when a path-finding action arrives or is broken. docs/world.md describes the
/// rules and the per-frame order. Main thread.
class Unit : public engine::Behaviour {
    ENGINE_COMPONENT(Unit)

public:
    /// Head-GUI elements present.
    enum GUIFlag : int32_t {
        eNone = 0,
        eName = 1,
        eTitle = 2,
        eLogos = 4,
        eHP = 8,
        eBuff = 16,
        eStatus = 32,
        eMP = 64,
        eStatusEffect = 128,
    };
    struct ShadowType {
        static constexpr int32_t None = 0;
        static constexpr int32_t Static = 1;
        static constexpr int32_t RealTime = 2;
    };
    using Action = engine::Delegate<void()>;

    /// Vertical half-span used to snap a path-finding target onto the mesh.
    static constexpr glm::vec3 FixableMistake{0.0f, 5.0f, 0.0f};
    /// The agent's acceleration when moving at full speed.
    static constexpr float MaxAcceleration = 100.0f;
    /// Units per second.
    static constexpr float HitBackSpeed = 7.0f;
    /// The area mask every unit's agent uses (ground and water).
    static constexpr int kAreaMask = 17;
    /// How close a move without an agent must come to its destination.
    static constexpr float kArriveDistance = 0.1f;

    Unit();
    ~Unit() override;

    // ---- Lifecycle and identity --------------------------------------------------------
    engine::Transform* cachedTransform();
    float createTime() const { return m_createTime; }
    bool isVisible() const { return m_isVisible; }
    const std::string& customTag() const { return m_customTag; }
    void SetCustomTag(std::string tag) { m_customTag = std::move(tag); }
    bool isActive() const { return m_isActive; }
    engine::Animator* animator() const { return m_animator.Get(); }
    /// The first skinned mesh renderer found below the unit when it was made, or nullptr.
    engine::Component* smRender() const { return m_smRender.Get(); }
    float timeElapse() const { return m_timeElapse; }
    void SetTimeElapse(float t) { m_timeElapse = t; }
    float timeDelta() const { return m_timeDelta; }
    float fixHeight() const { return m_fixHeight; }
    void SetFixHeight(float h) { m_fixHeight = h; }
    /// "<object name> (Unit)", as log lines name units.
    std::string ToString() const;

    /// The shared invisible anchor unit "EmptyUnit" (made on first use, kept across scene
    /// loads).
    static Unit* emptyUnit();

    // ---- Body bounds (from the unit's own collider) --------------------------------------
    glm::vec3 boundSize();
    glm::vec3 boundCenter();
    glm::vec3 boundSizeScaled();
    glm::vec3 boundCenterScaled();
    float height();
    float radius();
    /// The unit's own collider, looked up again once the cached one is gone.
    engine::Collider* cachedCollider();
    /// Forgets the collider lookup (after a collider was added).
    void RefreshCollider();

    // ---- Camera framing (read by the camera) ---------------------------------------------
    float cameraHeight = 0.5f;
    float cameraDis = 7.0f;
    float cameraPitch = 45.0f;
    float cameraYaw = 120.0f;
    float cameraSmoothTime = 0.0f;

    // ---- Motions -------------------------------------------------------------------------
    int32_t GetCurMotionHash() const;
    float GetCurMotionProcess() const;
    float GetCurMotionExitTime() const;
    float GetCurMotionLength() const;
    void AddCustomMotionBase(int32_t nameHash, int32_t priority, float exitTime, float faceExitTime,
                             int32_t rePlayGroup, bool fallbackIdle);
    bool IsChangeMotionEnable(int32_t nameHash, bool useCustomMotionMap) const;
    bool IsChangeFaceEnable(bool useCustomMotionMap) const;
    bool ChangeMotion(int32_t nameHash, float speedScale, bool useCustomMotionMap);
    void ChangeMotionForce(int32_t nameHash, float speedScale, bool useCustomMotionMap);
    bool ChangeAttackedMotion(int32_t nameHash);
    bool ChangeIdleMotion(bool force);
    int32_t defaultIdleMotionHash() const { return m_defaultIdleMotionHash; }
    void SetDefaultIdleMotionHash(int32_t hash);
    int32_t defaultMoveMotionHash() const { return m_defaultMoveMotionHash; }
    void SetDefaultMoveMotionHash(int32_t hash) { m_defaultMoveMotionHash = hash; }
    /// The motion waiting for the animator (0 for none) and its speed.
    int32_t nextMotionNameHash() const { return m_nextMotionNameHash; }
    float nextMotionSpeed() const { return m_nextMotionSpeed; }
    const MotionHash::MotionMap* customMotionMap() const { return m_customMotionMap.get(); }

    // ---- Movement ------------------------------------------------------------------------
    void MoveTo(const glm::vec3& pos);
    void StopMove();
    void SetSpeed(float oriMoveSpeed, float curMoveSpeed, float curFaceSpeed);
    void FaceTo(const glm::vec3& vPos);
    void FaceToAngle(float angle);
    void FaceToDir(const glm::vec3& vDir);
    void FaceBack();
    void FaceLeft();
    void FaceRight();
    void StopFace();
    bool IsReachable(const glm::vec3& pos, float mistake);
    bool IsValidPos(const glm::vec3& targetPos);
    void HitBack(const glm::vec3& dir, float dis);
    void FindPathWithAction(const glm::vec3& targetPos, Action doneAction, Action breakAction,
                            float stopDistance);
    void BreakFindPathAction();
    bool isPathFinding() const;
    /// srcUnit mirrors targetUnit's move and takes on its path-finding action.
    static void SyncMoveState(Unit* srcUnit, Unit* targetUnit);

    glm::vec3 position();
    void SetPosition(const glm::vec3& pos);
    float angle();
    void SetAngle(float angle);
    float scale();
    void SetScale(float scale);
    float oriMoveSpeed() const { return m_oriMoveSpeed; }
    void SetOriMoveSpeed(float v) { m_oriMoveSpeed = v; }
    float curMoveSpeed();
    void SetCurMoveSpeed(float v);
    float curFaceSpeed();
    void SetCurFaceSpeed(float v);
    float curMoveSpeedScale();
    /// Creates the agent on demand; nullptr when there is no mesh point near the unit.
    engine::NavMeshAgent* navMeshAgent();
    bool navEnableRaw() const;
    bool navEnable() const;
    void SetNavEnable(bool enable);
    float navRadius() const;
    void SetNavRadius(float r);
    int navAvoidanceType() const;
    void SetNavAvoidanceType(int type);
    int navAvoidancePriority() const;
    void SetNavAvoidancePriority(int priority);
    glm::vec3 curNavPos() const { return m_isNavMoving ? m_curNavPos : glm::vec3(0.0f); }
    bool isNavMoving() const { return m_isNavMoving; }
    float curFaceAngle() const { return m_isFacing ? m_curFaceAngle : -1.0f; }
    bool isFacing() const { return m_isFacing; }
    Unit* followTarget() const { return m_followTarget.Get(); }
    void SetFollowTarget(Unit* target) { m_followTarget = target; }
    float followDis = 1.5f;
    std::string footEffect;
    std::string footSE;
    Unit* horse() const { return m_horse.Get(); }
    void SetHorse(Unit* horse);
    const glm::vec3& horseOffset() const { return m_horseOffset; }
    bool rigidBodyEnable() const;
    void SetRigidBodyEnable(bool enable);
    /// The running foot sound's play (none when not playing).
    const AudioManager::SePlay& footSePlay() const { return m_moveFootSeSource; }
    engine::Transform* footEffectNode() const { return m_moveFootEffectTrans.Get(); }

    static int navCollisionType();
    static void SetNavCollisionType(int type);
    static float navCollisionScale();
    static void SetNavCollisionScale(float scale);

    // ---- Presentation: shadows, effects, screen position, trigger volume ------------------
    int32_t shadowType() const { return m_shadowType; }
    void SetShadowType(int32_t type) { m_shadowType = type; }
    bool shadowEnable() const { return m_shadowEnable; }
    void SetShadowEnable(bool enable) { m_shadowEnable = enable; }
    /// Whether the shadow-map pass covers the unit's layer this frame
    /// (WPShadow::activeCullingMask): then it casts its shadow there, not its own.
    bool inShadowMapLayers() const;
    /// The blob shadow under the unit, or nullptr.
    engine::Transform* shadowTrans() const { return m_shadowTrans.Get(); }
    /// The light of the object tagged "RealLight"; without one, a disabled light on a new
    /// object "no_real_light".
    static engine::Light* realLight();
    /// The flag, and the real light is enabled.
    static bool realShadow();
    static void SetRealShadow(bool enable);
    /// The same for units tagged "Player".
    static bool realShadowPlayer();
    static void SetRealShadowPlayer(bool enable);

    int layer() const;
    /// The unit's object and all its descendants.
    void SetLayer(int layer);
    /// The UI position (origin at the screen centre, y up) of the point pivot × the unit's
    /// height above its feet.
    glm::vec2 GetScreenPos(float pivot);
    /// An effect on the body: beside the unit (empty bone), on the "head", "body" or
    /// "foot", or on the named bone; always on the unit's layer.
    engine::Transform* PlayEffect(const std::string& effect, const std::string& bindBone);
    /// Makes the unit's body collider a trigger volume reporting to callback (UnitTrigger).
    void SetTrigger(UnitEvent callback, const glm::vec3& size);

    bool ReceiveMessage(std::string_view method, const std::any& arg) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    struct PathFindCallbacks;

    const MotionHash::MotionMap* Table(bool useCustom) const;
    engine::AnimatorStateInfo CurrentState() const;
    void PlayNow(int32_t nameHash);
    void UpdateMotion();
    void UpdateNavMoving(float dt);
    void UpdateFace(float destAngle, float dt);
    void UpdateHitBack(float dt);
    void UpdateFollow();
    void UpdateNavCollision();
    void UpdateFindPathAction();
    void BreakHeldAction();
    bool Arrived();
    void StartFace(float yaw);
    void StopFootsteps();
    void UpdateVisibility();
    void UpdateShadow();
    void SetCastShadows(bool cast);
    void DestroyShadow();
    void ClearRender();
    enum class MotionStart { Started, Replay, Force };
    void TraceMotion(int32_t nameHash, MotionStart how);

    // Declared in the order the unit's data is described.
    engine::Handle<engine::Transform> m_cacheTrans;
    float m_createTime = 0.0f;
    bool m_isVisible = false;
    std::string m_customTag;
    bool m_isActive = false;
    engine::Handle<engine::Animator> m_animator;
    std::unique_ptr<MotionHash::MotionMap> m_customMotionMap;
    int32_t m_nextMotionNameHash = 0;
    float m_nextMotionSpeed = 1.0f;
    int32_t m_defaultIdleMotionHash;
    int32_t m_defaultMoveMotionHash;
    float m_fixHeight = 0.0f;
    engine::Handle<engine::Collider> m_cacheCollider;
    bool m_noCollider = false;
    glm::vec3 m_pathFindTargetPos{0.0f};
    std::shared_ptr<PathFindCallbacks> m_pathFindCallbacks;
    float m_pathFindStopDistance = 3.0f;
    bool m_isPathFindAction = false;

    // Head GUI (filled by the presentation step).
    engine::Handle<engine::Component> m_guiHeadInfo;
    engine::Handle<engine::Transform> m_guiStatusEffectTrans;
    std::string m_guiName;
    std::string m_guiTitle;
    std::string m_guiLogos;
    std::string m_guiStatus;
    std::string m_guiStatusEffect;
    float m_guiStatusEffectHeight = 0.0f;
    float m_guiPercent = -1.0f;
    float m_guiMPPercent = -1.0f;
    std::string m_guiBuffs;
    int32_t m_guiFlag = eNone;
    bool m_guiFootMode = false;
    int32_t m_guiHPType = 0;
    bool m_guiChanged = false;
    engine::Handle<engine::Transform> m_guiTalk;
    engine::Handle<engine::Component> m_guiTalkAlpha;
    float m_guiTalkTimeElapse = 0.0f;
    float m_guiTalkDuration = 2.0f;

    float m_oriMoveSpeed = 3.3f;
    float m_oriFaceSpeed = 3600.0f;
    float m_angularSmoothVelocity = 0.0f;
    engine::Handle<engine::NavMeshAgent> m_navMeshAgent;
    std::unique_ptr<engine::NavMeshPath> m_curNavMeshPath;
    int m_navAvoidanceType = 1;
    glm::vec3 m_curNavPos{0.0f};
    bool m_isNavMoving = false;
    float m_curFaceAngle = 0.0f;
    bool m_isFacing = false;
    glm::vec3 m_hitBackDir{1.0f, 1.0f, 1.0f};
    float m_hitBackRemainDis = -1.0f;
    engine::Handle<Unit> m_followTarget;
    int m_footCount = 0;
    engine::Handle<engine::Transform> m_moveFootEffectTrans;
    AudioManager::SePlay m_moveFootSeSource;
    engine::Handle<Unit> m_horse;
    glm::vec3 m_horseOffset{0.0f};
    engine::Handle<engine::Rigidbody> m_rigidBody;
    engine::Handle<engine::Component> m_smRender;
    int32_t m_shadowType = ShadowType::Static;
    bool m_shadowEnable = true;
    engine::Handle<engine::Transform> m_shadowTrans;
    float m_timeElapse = 0.0f;
    float m_timeDelta = 0.0f;
    int32_t m_tracedMotionHash = 0;  // the motion the trace last reported
};
