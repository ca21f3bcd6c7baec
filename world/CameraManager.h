#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/AnimatedFloatTarget.h"
#include "engine/anim/Animator.h"
#include "engine/archive/AssetBundle.h"
#include "engine/camerapath/CameraPathPlayer.h"
#include "engine/collision/Physics.h"
#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/routine/Routine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/tween/TweenShake.h"

#include "util/MonoSingleton.h"
#include "util/WaitForSignal.h"
#include "world/Unit.h"

/// The world's one scene camera: follows the attached unit from the yaw, pitch and
/// distance the unit carries, zooms by two factors scripts blend over time, shakes by
/// tweening its parent node "ShakerLayer", plays camera animations whose clips drive the
/// public factor fields and camera paths from the camera bundle, and turns scenery between
/// the camera and the unit see-through. Lives on the camera's own object; main thread. The
/// follow step runs after the frame's updates.
class CameraManager : public MonoSingleton<CameraManager>, public engine::AnimatedFloatTarget {
    ENGINE_COMPONENT(CameraManager)

public:
    using FinishCallback = engine::Delegate<void()>;

    // ---- Factors driven by camera animation clips (the code only resets them) -------------
    float aniSmoothFactor = 1.0f;  ///< multiplies the unit's smooth time
    float aniHeightFactor = 0.0f;  ///< added to the look-at height
    float aniYawFactor = 0.0f;     ///< added to the yaw, degrees
    float aniDisFactor = 1.0f;     ///< multiplies the distance
    float aniPitchFactor = 1.0f;   ///< multiplies the pitch
    /// Fixed anchor: the camera follows the shared empty unit placed at emptyUnitPos.
    bool emptyUnitEnable = false;
    glm::vec3 emptyUnitPos{0.0f};
    float emptyUnitSmoothTime = 0.0f;
    float emptyUnitYaw = 0.0f;
    float emptyUnitDis = 1.0f;
    float emptyUnitPitch = 0.0f;
    /// Back to the unit followed before the fixed anchor took over.
    bool oriUnitUpdate = false;
    float oriUnitSmoothTime = 0.0f;
    float oriUnitYaw = 0.0f;
    float oriUnitDis = 1.0f;
    float oriUnitPitch = 0.0f;

    float shakerMinDis = 8.0f;
    float shakerMaxDis = 20.0f;
    /// Scripts switch orbit smoothing off.
    bool disableKeepDisMode = false;
    bool cloudTransEnable = false;

    engine::Camera* currentCamera() const { return m_cacheCamera.Get(); }
    engine::Camera* topCamera() const { return m_topCamera.Get(); }
    engine::Camera* fightCamera() const { return m_fightCamera.Get(); }
    void SetTopCamera(engine::Camera* camera) { m_topCamera = camera; }
    void SetFightCamera(engine::Camera* camera) { m_fightCamera = camera; }
    engine::Transform* cachedTransform() { return transform(); }
    engine::GameObject* shakerLayer() const { return m_shakerObj.Get(); }

    /// The followed unit, or nullptr once it has been destroyed.
    Unit* attachUnit() const { return m_attachUnit.Get(); }
    /// Attaching another unit zeroes both smoothing velocities and follows it at once
    /// (the camera still glides unless the unit's smooth time is below 0.001).
    void SetAttachUnit(Unit* unit);

    int fov() const { return m_fov; }
    void SetFov(int fov);
    bool isDone() const { return m_aniSignal->isDone(); }
    const std::shared_ptr<WaitForSignal>& aniSignal() const { return m_aniSignal; }
    /// The running animation's name, or empty.
    const std::string& aniName() const { return m_aniName; }
    bool curAniCanBreak() const { return m_curAniCanBreak; }
    float zoomDisFactor() const { return m_zoomDisFactor; }
    float zoomPitchFactor() const { return m_zoomPitchFactor; }
    /// The camera's look-at point of the last follow step.
    const glm::vec3& lookAtPos() const { return m_lastLookAtPos; }
    engine::Animator* animator() const { return m_animator.Get(); }

    /// Shakes the camera with amplitude 0.05 × min(12, level) per axis for time seconds
    /// after delay (at least 0.001) seconds, on real time; nothing for level ≤ 0.
    void ShakeScreen(float level, float time, float delay);
    /// The same, weakened with the distance from pos to the camera: full strength up to
    /// shakerMinDis, falling linearly to level 1 at shakerMaxDis, nothing beyond.
    void ShakeScreen3D(float level, const glm::vec3& pos, float time, float delay);
    /// Blends both zoom factors linearly to the targets over duration real seconds (at once
    /// for duration ≤ 0); the first step runs within the call.
    void SetZoomFactors(float disFactorTo, float pitchFactorTo, float duration);

    /// Takes (or adds) the animator that plays camera animations, with the controller
    /// "SceneCamera" from the bundle.
    void InitializeFromAssetBundle(engine::AssetBundle* assetBundle);
    /// Plays the camera animation state aniName; an empty name ends the running one.
    void PlayAnimation(const std::string& aniName, FinishCallback finishCallback,
                       bool ignoreTimeScale, bool canBreak);
    /// Ends the running camera animation: the signal completes and the callback is called.
    void OnAnimationFinish();
    /// "level,time" from a clip's event.
    void OnAnimationShakeScreen(std::string_view levelAndTime);
    /// Plays the camera path template aniName from the camera bundle; the follow step waits
    /// meanwhile. An empty name stops the running path: its waiters' signal completes, its
    /// callback is dropped.
    void PlayCameraPath(const std::string& aniName, FinishCallback finishCallback);
    /// The end of the running path: the signal completes and the callback is called.
    void OnCameraPathFinish();
    engine::CameraPathPlayer* pathPlayer() const { return m_pathAnimator.Get(); }

    /// The camera clips' curves: the ani…, emptyUnit… and oriUnit… fields by name
    /// ("emptyUnitPos.x" for a coordinate; a flag is on at 0.5 and above).
    bool SetAnimatedFloat(std::string_view property, float value) override;

    /// The material scenery between the camera and the unit is drawn with; the scene's
    /// template field "cloudTransMat".
    const std::shared_ptr<engine::Material>& cloudTransMat() const { return m_cloudTransMat; }
    void SetCloudTransMat(std::shared_ptr<engine::Material> material) {
        m_cloudTransMat = std::move(material);
    }
    /// One see-through step toward unit: scenery on layer 0 hit by the ray from behind the
    /// camera to the unit is switched to the see-through material; scenery no longer hit gets
    /// each of its renderers' own material back. With cloudTransEnable off every switched
    /// object is given back.
    void UpdateCloudTrans(Unit* unit);
    /// How many scenery objects are see-through now.
    size_t cloudTransCount() const { return m_cloudTransMats.size(); }

    /// Marks the animation done without its callback, resets the factors, overrides and
    /// the camera's clear mode and planes; keeps the unit, zoom and field of view.
    void Clear() override;

    /// One follow step toward unit (see the class comment).
    void UpdateByAttachUnit(Unit* unit, bool forceUpdate);

    bool ReceiveMessage(std::string_view method, const std::any& arg) override;
    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void ResetFactors();
    /// The unit the camera really follows this frame: the mount of a rider.
    static Unit* Followed(Unit* unit);
    void ApplyOverrides(Unit*& unit);
    void StoreFixPose();
    void CallFinish();
    engine::Routine ZoomRoutine(float disTo, float pitchTo, float duration);
    /// Stops and destroys the running path player, if any; true when one ran.
    bool DropPathPlayer();
    /// Lets the waiters of a path go without its callback (stopped, or its object gone).
    void EndPathUnfinished(const char* how);
    void RestoreCloudTrans(size_t index);
    /// Whether a see-through record holds the renderer already.
    bool Switched(const engine::Renderer* renderer) const;

    /// One scenery object drawn see-through, with each renderer's material before.
    struct CloudTransInfo {
        engine::Handle<engine::GameObject> go;
        std::vector<std::pair<engine::Handle<engine::Renderer>, std::shared_ptr<engine::Material>>>
            renders;
        bool leave = false;
    };

    engine::Handle<engine::Camera> m_cacheCamera;
    engine::Handle<engine::Camera> m_topCamera;
    engine::Handle<engine::Camera> m_fightCamera;
    engine::Handle<Unit> m_attachUnit;
    engine::Handle<Unit> m_oriUnit;
    engine::Handle<engine::AssetBundle> m_assetBundle;
    engine::Handle<engine::Animator> m_animator;
    engine::Handle<engine::CameraPathPlayer> m_pathAnimator;
    FinishCallback m_finishCallback;
    std::shared_ptr<WaitForSignal> m_aniSignal = std::make_shared<WaitForSignal>();
    std::string m_aniName;
    bool m_curAniCanBreak = true;
    float m_zoomDisFactor = 1.0f;
    float m_zoomPitchFactor = 1.0f;
    engine::RoutineHandle m_zoomRoutine;
    int m_fov = 60;
    engine::Handle<engine::GameObject> m_shakerObj;
    engine::Handle<engine::TweenShake> m_shakerTween;
    glm::vec3 m_lastPos{0.0f};
    glm::vec3 m_tempSmoothVelocityPos{0.0f};
    glm::vec3 m_lastLookAtPos{0.0f};
    glm::vec3 m_tempSmoothVelocityLook{0.0f};
    bool m_keepFollowDisMode = true;
    bool m_fixNeed = false;
    glm::vec3 m_fixPos{0.0f};
    glm::quat m_fixAngle{1.0f, 0.0f, 0.0f, 0.0f};
    std::shared_ptr<engine::Material> m_cloudTransMat;
    std::vector<engine::RaycastHit> m_cloudHits;
    std::vector<CloudTransInfo> m_cloudTransMats;
};
