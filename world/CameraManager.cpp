/*
 * Keeps the camera on an attached unit and hands it over to clip animations and camera paths.
 * LateUpdate works out a pose from the unit's yaw, pitch and distance, adjusted by animation and
 * zoom factors, and smooths towards it; while a path player is alive this is skipped. Animated
 * values come in by name through SetAnimatedFloat, and a clip reports its end through
 * ReceiveMessage. Clips and paths share one name, one callback and one signal, so starting a path
 * first finishes a running clip, and a clip is refused while a path runs.
 */
#include "world/CameraManager.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorController.h"
#include "engine/app/Trace.h"
#include "engine/archive/Asset.h"
#include "engine/collision/Collider.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TemplateFields.h"

#include "render/MathTool.h"
#include "render/SpinWithMouseCamera.h"
#include "util/Utility.h"

ENGINE_DEFINE_COMPONENT(CameraManager, engine::Behaviour)

namespace {

// Smooth times below this place the camera at its target without smoothing.
constexpr float kSnapSmoothTime = 0.001f;
constexpr float kShakeStep = 0.05f;
constexpr float kShakeMaxLevel = 12.0f;
constexpr float kShakeMinDelay = 0.001f;
// At most this many colliders are considered in one update; further ones are not reported.
constexpr int kCloudMaxHits = 20;
constexpr int kCloudLayerMask = 1;
constexpr float kCloudRayBack = 100.0f;
constexpr float kCloudRayShort = 0.5f;

void TracePath(const std::string& path, const char* how) {
    if (engine::Trace::enabled()) {
        engine::Trace::Write("camera_path", {{"path", path}, {"how", how}});
    }
}

// fmod keeps the sign of its input: 725 gives 5 at once, while -30 stays -30 and needs the added
// turn to become 330.
float Wrap360(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) {
        wrapped += 360.0f;
    }
    return wrapped;
}

}  // namespace

void CameraManager::Awake() {
    MonoSingleton<CameraManager>::Awake();
    m_cacheCamera = gameObject()->GetComponent<engine::Camera>();
    if (m_cacheCamera.Get() != nullptr) {
        // Paths may change the field of view, and m_fov is what the camera is set back to when one
        // ends, so it starts from the camera's own value.
        m_fov = static_cast<int>(m_cacheCamera->fieldOfView());
    }
    engine::GameObject* shaker = engine::GameObject::Create("ShakerLayer");
    engine::DontDestroyOnLoad(shaker);
    // The camera hangs below the object that is shaken, so a shake does not compete with the local
    // position written in each update. Being its child, the camera also stays across scene loads
    // with it.
    transform()->SetParent(shaker->transform(), true);
    m_shakerObj = shaker;
    ResetFactors();
    // Dragging on the scene turns the camera around the unit it follows.
    SpinWithMouseCamera::SetYawTurner([](float degrees) {
        CameraManager* manager = CameraManager::existing();
        Unit* unit = manager != nullptr ? manager->attachUnit() : nullptr;
        if (unit == nullptr) {
            return false;
        }
        unit->cameraYaw += degrees;
        return true;
    });
}

// Multipliers go to 1 and added offsets to 0, so the pose follows the unit's own settings again.
// Of the overrides only the two switches are turned off; their stored values stay.
void CameraManager::ResetFactors() {
    aniSmoothFactor = 1.0f;
    aniHeightFactor = 0.0f;
    aniYawFactor = 0.0f;
    aniDisFactor = 1.0f;
    aniPitchFactor = 1.0f;
    emptyUnitEnable = false;
    oriUnitUpdate = false;
}

void CameraManager::SetAttachUnit(Unit* unit) {
    if (unit == m_attachUnit.Get()) {
        return;
    }
    m_attachUnit = unit;
    if (unit != nullptr) {
        // The velocities belong to the approach to the previous unit and would carry the camera
        // off course if kept. The forced update then moves the camera within this call, without
        // waiting for LateUpdate.
        m_tempSmoothVelocityPos = glm::vec3(0.0f);
        m_tempSmoothVelocityLook = glm::vec3(0.0f);
        UpdateByAttachUnit(unit, true);
    }
}

void CameraManager::SetFov(int fov) {
    if (fov == m_fov) {
        return;
    }
    m_fov = fov;
    if (engine::Camera* camera = m_cacheCamera.Get()) {
        camera->SetFieldOfView(static_cast<float>(fov));
    }
}

// While a unit is mounted, the position, height and camera settings of the mount are the ones that
// count.
Unit* CameraManager::Followed(Unit* unit) {
    if (unit != nullptr && unit->horse() != nullptr) {
        return unit->horse();
    }
    return unit;
}

// The empty unit wins when both switches are on. unit is a reference, so the caller carries on
// with the unit chosen here.
void CameraManager::ApplyOverrides(Unit*& unit) {
    if (emptyUnitEnable) {
        Unit* empty = Unit::emptyUnit();
        if (empty == nullptr) {
            return;
        }
        // In later updates unit is already the empty one, so this runs once per override and
        // m_oriUnit is not overwritten.
        if (unit != empty) {
            // The attached unit, not the mount passed for a rider: returning to the mount
            // would lose the rider once it dismounts.
            Unit* attached = m_attachUnit.Get();
            m_oriUnit = attached != nullptr && attached != empty ? attached : unit;
            m_attachUnit = empty;
            unit = empty;
        }
        // Written on each update, because the override values can be animated while the switch is
        // on.
        empty->cameraSmoothTime = emptyUnitSmoothTime;
        empty->cameraYaw = emptyUnitYaw;
        empty->cameraPitch = emptyUnitPitch;
        empty->cameraDis = emptyUnitDis;
        empty->SetPosition(emptyUnitPos);
        m_keepFollowDisMode = false;
    } else if (oriUnitUpdate) {
        // The first update with this switch goes back to the remembered unit and forgets it; later
        // ones only write the pose values to the unit being followed.
        if (Unit* ori = m_oriUnit.Get()) {
            m_attachUnit = ori;
            m_oriUnit = nullptr;
            unit = Followed(ori);
        }
        unit->cameraSmoothTime = oriUnitSmoothTime;
        unit->cameraYaw = oriUnitYaw;
        unit->cameraPitch = oriUnitPitch;
        unit->cameraDis = oriUnitDis;
        m_keepFollowDisMode = false;
    }
}

// Works out the wanted pose, approaches it in one of three ways and writes the result as a local
// position, so that the offset of the shaken parent adds to it. All three ways leave m_lastPos and
// m_lastLookAtPos current, and the next update may continue in a different way.
void CameraManager::UpdateByAttachUnit(Unit* unit, bool forceUpdate) {
    if (unit == nullptr) {
        return;
    }
    ApplyOverrides(unit);
    engine::Transform* node = transform();
    const float smoothTime = unit->cameraSmoothTime * aniSmoothFactor;
    // With height 2, cameraHeight 0.8 and no animated offset, the look point lies 1.6 above the
    // unit's position.
    const glm::vec3 lookAt =
        unit->position() +
        glm::vec3(0.0f, unit->height() * unit->cameraHeight + aniHeightFactor, 0.0f);
    const float yaw = unit->cameraYaw + aniYawFactor;
    const float pitch = unit->cameraPitch * aniPitchFactor * m_zoomPitchFactor;
    // The factors multiply: a cameraDis of 10 with an animated factor of 1.5 and a zoom factor of
    // 0.8 gives 12.
    const float dis = unit->cameraDis * aniDisFactor * m_zoomDisFactor;

    if (smoothTime < kSnapSmoothTime) {
        m_lastLookAtPos = lookAt;
        m_lastPos = lookAt + MathTool::BuildPosByYawPitchDis(yaw, pitch, dis);
    } else if (!m_keepFollowDisMode || disableKeepDisMode) {
        // Position and look point are smoothed separately here, so the distance to the unit may
        // vary on the way. This suits the jump between units that the overrides can cause.
        const glm::vec3 target = lookAt + MathTool::BuildPosByYawPitchDis(yaw, pitch, dis);
        m_lastPos =
            MathTool::SafeSmoothDampVec3(m_lastPos, target, m_tempSmoothVelocityPos, smoothTime);
        m_lastLookAtPos = MathTool::SafeSmoothDampVec3(m_lastLookAtPos, lookAt,
                                                       m_tempSmoothVelocityLook, smoothTime);
    } else {
        // Otherwise m_lastLookAtPos is still the look point of the previous update, the one that
        // the camera's present position belongs to. A forced update measures the distance from the
        // new look point instead.
        if (forceUpdate) {
            m_lastLookAtPos = lookAt;
        }
        // Smooths pitch, yaw and distance one by one and rebuilds the position around the present
        // look point, so a unit that moves takes the camera along without changing the distance.
        const glm::vec3 angles = node->localEulerAngles();
        const float curPitch = Wrap360(angles.x);
        // The camera looks back at the unit, so its own yaw is opposite to the yaw at which it
        // stands: an Euler yaw of 30 is an orbit yaw of 210.
        const float curYaw = Wrap360(angles.y + 180.0f);
        const float curDis = glm::distance(node->localPosition(), m_lastLookAtPos);
        // In this branch the three components hold the speeds of pitch, yaw and distance, not
        // those of x, y and z.
        glm::vec3& v = m_tempSmoothVelocityPos;
        const float newPitch =
            MathTool::SafeSmoothDampAngle(curPitch, Wrap360(pitch), v.x, smoothTime);
        const float newYaw = MathTool::SafeSmoothDampAngle(curYaw, Wrap360(yaw), v.y, smoothTime);
        const float newDis = MathTool::SafeSmoothDamp(curDis, dis, v.z, smoothTime);
        m_lastPos = lookAt + MathTool::BuildPosByYawPitchDis(newYaw, newPitch, newDis);
        m_lastLookAtPos = lookAt;
    }

    node->SetLocalPosition(m_lastPos);
    engine::TweenShake* shake = m_shakerTween.Get();
    // A disabled tween is a finished one. While a shake runs, LookAt is left out, because aiming
    // at the same point again in each update would work against the motion.
    if (shake != nullptr && !shake->enabled()) {
        m_shakerTween = nullptr;
        shake = nullptr;
    }
    if (shake == nullptr) {
        node->LookAt(m_lastLookAtPos);
    }
}

void CameraManager::LateUpdate() {
    engine::Transform* node = transform();
    // The pose saved at the end of a clip or path is put back once, before following resumes, so
    // that smoothing that reads the transform starts from it.
    if (m_fixNeed) {
        m_fixNeed = false;
        node->SetLocalPosition(m_fixPos);
        node->SetLocalRotation(m_fixAngle);
    }
    // The id tells a path whose object has been destroyed from a handle that was cleared on
    // purpose, which must not be reported as lost.
    if (m_pathAnimator.id() != 0 && m_pathAnimator.Get() == nullptr) {
        // The path's object went (a scene load): nobody is left to report its end.
        m_pathAnimator = nullptr;
        EndPathUnfinished("lost");
    }
    Unit* unit = m_attachUnit.Get();
    if (unit == nullptr || m_pathAnimator.Get() != nullptr) {
        return;
    }
    unit = Followed(unit);
    UpdateByAttachUnit(unit, false);
    UpdateCloudTrans(unit);
}

void CameraManager::ShakeScreen(float level, float time, float delay) {
    // Written as a negation so that a NaN level is refused together with zero and negative ones.
    if (!(level > 0.0f) || m_shakerObj.Get() == nullptr) {
        return;
    }
    // Level 4 gives an amplitude of 0.2 on each axis; from level 12 upwards it stays at 0.6.
    const glm::vec3 amplitude(kShakeStep * std::min(kShakeMaxLevel, level));
    m_shakerTween = engine::TweenShake::Begin(m_shakerObj.Get(), amplitude, time,
                                              std::max(delay, kShakeMinDelay), true);
    if (engine::Trace::enabled()) {
        engine::Trace::Write("camera_shake", {{"level", std::min(kShakeMaxLevel, level)},
                                              {"time", time},
                                              {"delay", std::max(delay, kShakeMinDelay)}});
    }
}

void CameraManager::ShakeScreen3D(float level, const glm::vec3& pos, float time, float delay) {
    const float d = glm::distance(pos, transform()->position());
    if (d > shakerMaxDis) {
        return;
    }
    if (d > shakerMinDis) {
        // Within the band a shake stays felt: never below level 1.
        const float scale = 1.0f - (d - shakerMinDis) / (shakerMaxDis - shakerMinDis);
        level = std::max(1.0f, std::round(scale * level));
    }
    ShakeScreen(level, time, delay);
}

void CameraManager::SetZoomFactors(float disFactorTo, float pitchFactorTo, float duration) {
    // Two zooms writing the same factors would fight, so the old one is stopped. The new one
    // starts from the factors reached so far, and the camera does not jump.
    if (m_zoomRoutine) {
        StopRoutine(m_zoomRoutine);
        m_zoomRoutine = {};
    }
    m_zoomRoutine = StartRoutine(ZoomRoutine(disFactorTo, pitchFactorTo, duration));
    if (!m_zoomRoutine) {
        // No routine can run on an inactive object: take the targets at once.
        m_zoomDisFactor = disFactorTo;
        m_zoomPitchFactor = pitchFactorTo;
    }
}

engine::Routine CameraManager::ZoomRoutine(float disTo, float pitchTo, float duration) {
    const float disFrom = m_zoomDisFactor;
    const float pitchFrom = m_zoomPitchFactor;
    // Real time lets the zoom run on in a paused game, and double keeps the small differences
    // exact after a long uptime.
    const double start = engine::Time::realtimeSinceStartupAsDouble();
    for (;;) {
        const auto t = static_cast<float>(engine::Time::realtimeSinceStartupAsDouble() - start);
        // A duration of 0 or less leaves here before the division below, and so does NaN, because
        // of the negated test.
        if (!(t < duration)) {
            break;
        }
        // From factor 1 to 0.5 in 2 s, k is 0.25 after 0.5 s and the factor is 0.875.
        const float k = t / duration;
        m_zoomDisFactor = disFrom + (disTo - disFrom) * k;
        m_zoomPitchFactor = pitchFrom + (pitchTo - pitchFrom) * k;
        co_await engine::NextFrame{};
    }
    // A frame seldom falls exactly on the end, so the targets are set outright.
    m_zoomDisFactor = disTo;
    m_zoomPitchFactor = pitchTo;
}

void CameraManager::InitializeFromAssetBundle(engine::AssetBundle* assetBundle) {
    m_assetBundle = assetBundle;
    engine::Animator* animator = gameObject()->GetComponent<engine::Animator>();
    if (animator == nullptr) {
        animator = gameObject()->AddComponent<engine::Animator>();
    }
    m_animator = animator;
    if (animator == nullptr) {
        return;
    }
    // The animator stays off until PlayAnimation needs it. PlayCameraPath takes an enabled
    // animator as a sign that a clip is running.
    animator->SetEnabled(false);
    animator->SetCullingMode(engine::AnimatorCullingMode::AlwaysAnimate);
    animator->SetUpdateMode(engine::AnimatorUpdateMode::UnscaledTime);
    std::shared_ptr<engine::AnimatorController> controller;
    if (assetBundle != nullptr) {
        controller = assetBundle->LoadAsset<engine::AnimatorController>(
            "SceneCamera", engine::AssetType::AnimatorController);
    }
    animator->SetController(std::move(controller));
}

void CameraManager::PlayAnimation(const std::string& aniName, FinishCallback finishCallback,
                                  bool ignoreTimeScale, bool canBreak) {
    engine::Animator* animator = m_animator.Get();
    if (animator == nullptr) {
        engine::Log::Warning("PlayAnimation failed: animator not initialize.");
        return;
    }
    if (m_pathAnimator.Get() != nullptr) {
        engine::Log::Warning("PlayAnimation failed: path animator is runing.");
        return;
    }
    if (!m_aniName.empty() && !m_curAniCanBreak) {
        engine::Log::Warning("PlayAnimation failed: current animation can't break: {}", m_aniName);
        return;
    }
    m_curAniCanBreak = canBreak;
    // An empty name ends the current clip in the same way as its normal finish, with the earlier
    // callback being called. The finishCallback given here is not stored.
    if (aniName.empty()) {
        OnAnimationFinish();
        return;
    }
    m_aniSignal->SetIsDone(false);
    m_keepFollowDisMode = false;
    // Values left by an earlier clip would stay in force wherever the new one does not animate
    // them.
    ResetFactors();
    animator->SetEnabled(true);
    const auto mode = ignoreTimeScale ? engine::AnimatorUpdateMode::UnscaledTime
                                      : engine::AnimatorUpdateMode::Normal;
    if (animator->updateMode() != mode) {
        animator->SetUpdateMode(mode);
    }
    animator->Play(engine::Animator::StringToHash(aniName), 0, 0.0f);
    m_aniName = aniName;
    // When a breakable clip is replaced, its callback is overwritten here without being called.
    m_finishCallback = std::move(finishCallback);
}

// The pose is written back by the next LateUpdate, which undoes whatever moves the camera's local
// pose in between.
void CameraManager::StoreFixPose() {
    m_fixNeed = true;
    m_fixPos = transform()->localPosition();
    m_fixAngle = transform()->localRotation();
}

void CameraManager::CallFinish() {
    // Taken first: the callback may start the next animation or path.
    FinishCallback callback = std::move(m_finishCallback);
    // A moved-from callback is not guaranteed to be empty, so it is cleared explicitly, and before
    // the call, so that one set by the callback itself survives.
    m_finishCallback = {};
    if (callback) {
        callback();
    }
}

// The signal, the name and the break flag are settled before CallFinish, because the callback may
// call PlayAnimation, which would refuse a new clip if an unbreakable one still seemed to run.
void CameraManager::OnAnimationFinish() {
    m_aniSignal->SetIsDone(true);
    m_keepFollowDisMode = true;
    ResetFactors();
    if (engine::Animator* animator = m_animator.Get()) {
        animator->SetEnabled(false);
    }
    m_curAniCanBreak = true;
    m_aniName.clear();
    StoreFixPose();
    CallFinish();
}

void CameraManager::OnAnimationShakeScreen(std::string_view levelAndTime) {
    // The event text holds level and time: "3,0.5" shakes at level 3 with time 0.5.
    const glm::vec2 levelTime = Utility::TryPraseVec2(levelAndTime, ',');
    ShakeScreen(levelTime.x, levelTime.y, 0.0f);
}

// onFinished is cleared before Stop, so that ending the player here cannot lead into
// OnCameraPathFinish. The result says whether a live path was there, and PlayCameraPath reports an
// end only in that case.
bool CameraManager::DropPathPlayer() {
    engine::CameraPathPlayer* player = m_pathAnimator.Get();
    m_pathAnimator = nullptr;
    if (player == nullptr) {
        return false;
    }
    player->onFinished = nullptr;
    player->Stop();
    engine::Destroy(player->gameObject());
    return true;
}

void CameraManager::PlayCameraPath(const std::string& aniName, FinishCallback finishCallback) {
    engine::AssetBundle* bundle = m_assetBundle.Get();
    if (bundle == nullptr) {
        engine::Log::Warning("PlayCameraPath failed: assetbundle not initialize.");
        return;
    }
    if (aniName.empty()) {
        if (DropPathPlayer()) {
            EndPathUnfinished("stopped");
        }
        return;
    }
    // Everything that can fail comes before the current clip or path is touched, so a wrong name
    // leaves that one running.
    const auto source =
        bundle->LoadAsset<engine::TemplateAsset>(aniName, engine::AssetType::Template);
    if (source == nullptr || source->tree() == nullptr) {
        engine::Log::Warning("PlayCameraPath failed: prefab not existed: {}", aniName);
        return;
    }
    engine::GameObject* instance = engine::Instantiate(*source->tree());
    engine::CameraPathPlayer* player =
        instance != nullptr ? instance->GetComponent<engine::CameraPathPlayer>() : nullptr;
    if (player == nullptr) {
        engine::Log::Warning("PlayCameraPath failed: prefab is not a camera path: {}", aniName);
        if (instance != nullptr) {
            engine::Destroy(instance);
        }
        return;
    }
    if (engine::Animator* animator = m_animator.Get(); animator != nullptr && animator->enabled()) {
        // Finishing the clip calls its callback, which must happen before the path takes over the
        // shared signal, name and callback.
        OnAnimationFinish();
    }
    // Removes the previous path without calling its callback, and also one that the clip's
    // callback may just have started.
    DropPathPlayer();
    m_aniSignal->SetIsDone(false);
    m_pathAnimator = player;
    player->onFinished = [this] { OnCameraPathFinish(); };
    player->Play(m_cacheCamera.Get());
    m_aniName = aniName;
    TracePath(aniName, "started");
    m_finishCallback = std::move(finishCallback);
}

// The caller has already dropped the player or found it gone. Unlike OnCameraPathFinish this
// stores no pose, so following continues from where the camera is.
void CameraManager::EndPathUnfinished(const char* how) {
    TracePath(m_aniName, how);
    if (engine::Camera* camera = m_cacheCamera.Get()) {
        camera->SetFieldOfView(static_cast<float>(m_fov));
    }
    // Whoever waits on the path is let go; its callback is not called.
    m_aniSignal->SetIsDone(true);
    m_aniName.clear();
    m_finishCallback = {};
}

void CameraManager::OnDestroy() {
    // The path's object outlives the manager: it must not call back into it.
    DropPathPlayer();
    MonoSingleton<CameraManager>::OnDestroy();
}

void CameraManager::OnCameraPathFinish() {
    TracePath(m_aniName, "finished");
    m_aniSignal->SetIsDone(true);
    m_aniName.clear();
    if (engine::Camera* camera = m_cacheCamera.Get()) {
        camera->SetFieldOfView(static_cast<float>(m_fov));
    }
    // The pose is stored while the path player still exists. CallFinish comes last, because its
    // callback may start another path, which a later DropPathPlayer would remove.
    StoreFixPose();
    DropPathPlayer();
    CallFinish();
}

bool CameraManager::SetAnimatedFloat(std::string_view property, float value) {
    struct FloatField {
        std::string_view name;
        float CameraManager::*field;
    };
    // A float field can be animated only if its name is listed here; unknown names fall through to
    // the false at the end.
    static constexpr FloatField kFloats[] = {
        {"aniSmoothFactor", &CameraManager::aniSmoothFactor},
        {"aniHeightFactor", &CameraManager::aniHeightFactor},
        {"aniYawFactor", &CameraManager::aniYawFactor},
        {"aniDisFactor", &CameraManager::aniDisFactor},
        {"aniPitchFactor", &CameraManager::aniPitchFactor},
        {"emptyUnitSmoothTime", &CameraManager::emptyUnitSmoothTime},
        {"emptyUnitYaw", &CameraManager::emptyUnitYaw},
        {"emptyUnitDis", &CameraManager::emptyUnitDis},
        {"emptyUnitPitch", &CameraManager::emptyUnitPitch},
        {"oriUnitSmoothTime", &CameraManager::oriUnitSmoothTime},
        {"oriUnitYaw", &CameraManager::oriUnitYaw},
        {"oriUnitDis", &CameraManager::oriUnitDis},
        {"oriUnitPitch", &CameraManager::oriUnitPitch},
    };
    for (const FloatField& f : kFloats) {
        if (property == f.name) {
            this->*f.field = value;
            return true;
        }
    }
    // The switches arrive as floats like the other values: 0.5 and above is on, anything lower is
    // off.
    if (property == "emptyUnitEnable" || property == "oriUnitUpdate") {
        (property == "emptyUnitEnable" ? emptyUnitEnable : oriUnitUpdate) = value >= 0.5f;
        return true;
    }
    constexpr std::string_view kPos = "emptyUnitPos.";
    if (property.size() == kPos.size() + 1 && property.starts_with(kPos)) {
        const char axis = property.back();
        // The last letter picks the component: "emptyUnitPos.y" gives index 1.
        if (axis >= 'x' && axis <= 'z') {
            emptyUnitPos[axis - 'x'] = value;
            return true;
        }
    }
    return false;
}

void CameraManager::RestoreCloudTrans(size_t index) {
    // Each renderer gets its own material back, nested ones included.
    for (auto& [renderer, material] : m_cloudTransMats[index].renders) {
        if (engine::Renderer* live = renderer.Get()) {
            live->SetSharedMaterial(material);
        }
    }
    // Erasing moves later entries down, which is why the callers' loops run from the back.
    m_cloudTransMats.erase(m_cloudTransMats.begin() + static_cast<std::ptrdiff_t>(index));
}

// Keeps a renderer from being switched twice. On the second time the see-through material would be
// recorded as the original, and restoring could bring it back.
bool CameraManager::Switched(const engine::Renderer* renderer) const {
    for (const CloudTransInfo& info : m_cloudTransMats) {
        for (const auto& entry : info.renders) {
            if (entry.first.Get() == renderer) {
                return true;
            }
        }
    }
    return false;
}

void CameraManager::UpdateCloudTrans(Unit* unit) {
    // Turning the feature off, or having no material for it, gives back what is switched at this
    // moment.
    if (!cloudTransEnable || unit == nullptr || m_cloudTransMat == nullptr) {
        for (size_t i = m_cloudTransMats.size(); i-- > 0;) {
            RestoreCloudTrans(i);
        }
        return;
    }
    // Every entry is first marked as leaving; those the ray still hits are unmarked, and the last
    // loop restores the rest.
    for (CloudTransInfo& info : m_cloudTransMats) {
        info.leave = true;
    }
    if (m_cloudHits.empty()) {
        m_cloudHits.resize(kCloudMaxHits);
    }
    const glm::vec3 camera = transform()->position();
    const glm::vec3 target = unit->position();
    const glm::vec3 toUnit = target - camera;
    int count = 0;
    // With the camera on top of the unit there is no direction to normalize; count stays 0 and all
    // switched objects are restored.
    if (glm::dot(toUnit, toUnit) > 1e-12f) {
        const glm::vec3 dir = glm::normalize(toUnit);
        // Starting 100 units behind the camera also finds objects that the camera stands in. With
        // the camera 10 units from the unit, the ray is 110 - 0.5 = 109.5 long and ends just
        // before the unit's position.
        const glm::vec3 origin = camera - dir * kCloudRayBack;
        const float length = glm::distance(origin, target) - kCloudRayShort;
        count = engine::Physics::RaycastNonAlloc(origin, dir, m_cloudHits.data(), kCloudMaxHits,
                                                 length, kCloudLayerMask);
    }
    for (int i = 0; i < count; ++i) {
        const engine::Collider* collider = m_cloudHits[static_cast<size_t>(i)].collider;
        engine::GameObject* go = collider != nullptr ? collider->gameObject() : nullptr;
        if (go == nullptr) {
            continue;
        }
        auto known = std::find_if(m_cloudTransMats.begin(), m_cloudTransMats.end(),
                                  [go](const CloudTransInfo& info) { return info.go.Get() == go; });
        // This also covers an object hit through a second collider in the same update, since its
        // entry was added by the first hit.
        if (known != m_cloudTransMats.end()) {
            known->leave = false;
            continue;
        }
        CloudTransInfo info;
        info.go = go;
        std::vector<engine::Renderer*> renderers;
        go->GetComponentsInChildren(renderers, true);
        for (auto it = renderers.rbegin(); it != renderers.rend(); ++it) {
            engine::Renderer* renderer = *it;
            if (Switched(renderer)) {
                continue;  // nested in (or around) an object already see-through
            }
            std::shared_ptr<engine::Material> original = renderer->sharedMaterial();
            renderer->SetSharedMaterial(m_cloudTransMat);
            // The original's main texture is carried over, so the object keeps its picture while
            // it is see-through.
            if (original != nullptr) {
                if (const std::shared_ptr<engine::Material> own = renderer->material()) {
                    own->SetMainTexture(original->mainTexture());
                }
            }
            info.renders.emplace_back(renderer, std::move(original));
        }
        m_cloudTransMats.push_back(std::move(info));
    }
    for (size_t i = m_cloudTransMats.size(); i-- > 0;) {
        if (m_cloudTransMats[i].leave) {
            RestoreCloudTrans(i);
        }
    }
}

void CameraManager::Clear() {
    // Whoever waits on the signal is let go, but the finish callback is dropped without a call.
    m_aniSignal->SetIsDone(true);
    ResetFactors();
    if (engine::Animator* animator = m_animator.Get()) {
        animator->SetEnabled(false);
    }
    // Nothing runs any more: a later animation must not be refused by this one's name or
    // end with its callback.
    m_aniName.clear();
    m_curAniCanBreak = true;
    m_finishCallback = {};
    if (engine::Camera* camera = m_cacheCamera.Get()) {
        camera->SetClearFlags(engine::CameraClearFlags::Skybox);
        camera->SetNearClipPlane(0.3f);
        camera->SetFarClipPlane(1000.0f);
    }
    m_keepFollowDisMode = true;
    disableKeepDisMode = false;
    SetEnabled(true);
}

void CameraManager::ReadFields(const engine::TemplateReader& reader) {
    MonoSingleton<CameraManager>::ReadFields(reader);
    // A missing asset or one of another type casts to null and leaves the present material in
    // place.
    if (auto material = std::dynamic_pointer_cast<engine::Material>(
            reader.GetAsset("cloudTransMat", engine::AssetType::Material))) {
        m_cloudTransMat = std::move(material);
    }
    cloudTransEnable = reader.GetBool("cloudTransEnable", cloudTransEnable);
}

void CameraManager::WriteFields(engine::TemplateWriter& writer) const {
    MonoSingleton<CameraManager>::WriteFields(writer);
    writer.SetAsset("cloudTransMat", m_cloudTransMat.get());
    writer.SetBool("cloudTransEnable", cloudTransEnable);
}

// Animation events arrive here by method name. A shake message counts as handled even when its
// argument is neither an event nor a string, and then nothing shakes; other names go to the base
// class.
bool CameraManager::ReceiveMessage(std::string_view method, const std::any& arg) {
    if (method == "OnAnimationFinish") {
        OnAnimationFinish();
        return true;
    }
    if (method == "OnAnimationShakeScreen") {
        if (const auto* event = std::any_cast<engine::AnimationEvent>(&arg)) {
            OnAnimationShakeScreen(event->stringParameter);
        } else if (const auto* text = std::any_cast<std::string>(&arg)) {
            OnAnimationShakeScreen(*text);
        }
        return true;
    }
    return MonoSingleton<CameraManager>::ReceiveMessage(method, arg);
}
