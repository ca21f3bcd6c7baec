/*
 * Turns pointer events into world picks and hands them to callbacks. Press, release and click go
 * through Pick, which tries the physics ray first and the navigation mesh second; drags go through
 * DragPick, which asks only the mesh. Update repeats the last drag on a timer while the pointer is
 * held. Settings and callbacks sit in one ScenePickState shared by all instances, while the held
 * flag, the timer and the last event belong to each window.
 */
#include "world/UIScenePick.h"

#include "engine/app/Trace.h"
#include "engine/collision/Collider.h"
#include "engine/collision/Physics.h"
#include "engine/core/StateStore.h"
#include "engine/loop/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"

#include "world/NavMeshTool.h"

ENGINE_DEFINE_COMPONENT(UIScenePick, UIBase)

namespace {

// These initial values are also what ResetInput restores, as it assigns a fresh instance.
struct ScenePickState {
    float pickMaxDis = 100.0f;
    int pickLayerMask = 256;
    float pickNavMeshMaxDis = 30.0f;
    int pickNavAreaMask = 17;
    float pickNavDragGap = 0.1f;
    float pickDownDragGap = 0.5f;
    UIScenePick::PickCallBack callbackDown;
    UIScenePick::PickCallBack callbackUp;
    UIScenePick::PickCallBack callbackClick;
    UIScenePick::PickCallBack callbackDrag;
};

ScenePickState& Picks() {
    return engine::StateStore::Current().Get<ScenePickState>();
}

// How far past the player's own character the second ray starts.
constexpr float kPastPlayer = 0.1f;
constexpr float kNavSampleDensity = 0.1f;

// A callback may replace itself or reset the settings: it runs from a copy.
void Fire(const UIScenePick::PickCallBack& callback, engine::GameObject* hitGo, glm::vec3 navPos,
          glm::vec2 delta) {
    // Does not test for an empty callback: Pick and DragPick return before this when none is set.
    const UIScenePick::PickCallBack copy = callback;
    copy(hitGo, navPos, delta);
}

}  // namespace

// This and the accessors below return references into the shared state, so assigning to the result
// changes the setting for every window.
float& UIScenePick::pickMaxDis() {
    return Picks().pickMaxDis;
}
int& UIScenePick::pickLayerMask() {
    return Picks().pickLayerMask;
}
float& UIScenePick::pickNavMeshMaxDis() {
    return Picks().pickNavMeshMaxDis;
}
int& UIScenePick::pickNavAreaMask() {
    return Picks().pickNavAreaMask;
}
float& UIScenePick::pickNavDragGap() {
    return Picks().pickNavDragGap;
}
float& UIScenePick::pickDownDragGap() {
    return Picks().pickDownDragGap;
}
UIScenePick::PickCallBack& UIScenePick::callbackDown() {
    return Picks().callbackDown;
}
UIScenePick::PickCallBack& UIScenePick::callbackUp() {
    return Picks().callbackUp;
}
UIScenePick::PickCallBack& UIScenePick::callbackClick() {
    return Picks().callbackClick;
}
UIScenePick::PickCallBack& UIScenePick::callbackDrag() {
    return Picks().callbackDrag;
}

void UIScenePick::ResetInput() {
    Picks() = ScenePickState{};
}

// Any scene's, also one kept across loads: the camera manager keeps the game's camera so.
engine::Camera* UIScenePick::MainCamera() {
    return engine::Camera::main();
}

// Writes hitGo and point only on success, so the caller sets them beforehand.
bool UIScenePick::RaycastIgnorePlayer(const engine::Ray& ray, engine::GameObject*& hitGo,
                                      glm::vec3& point) {
    const ScenePickState& s = Picks();
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray.origin, ray.direction, hit, s.pickMaxDis, s.pickLayerMask) ||
        hit.collider == nullptr) {
        return false;
    }
    // Only one player hit is skipped: whatever the second ray meets is accepted. That ray has the
    // full pickMaxDis again, so with a player hit at 20 and a range of 100 the pick reaches about
    // 120.
    if (hit.collider->gameObject()->CompareTag("Player")) {
        const glm::vec3 past = hit.point + ray.direction * kPastPlayer;
        if (!engine::Physics::Raycast(past, ray.direction, hit, s.pickMaxDis, s.pickLayerMask) ||
            hit.collider == nullptr) {
            return false;
        }
    }
    hitGo = hit.collider->gameObject();
    point = hit.point;
    return true;
}

// A zero vector means that the mesh ray found nothing.
glm::vec3 UIScenePick::NavPoint(const engine::Ray& ray) {
    const ScenePickState& s = Picks();
    const engine::NavMeshHit hit =
        NavMeshTool::Raycast(ray.origin, ray.origin + ray.direction * s.pickNavMeshMaxDis,
                             s.pickNavAreaMask, kNavSampleDensity);
    return hit.hit ? hit.position : glm::vec3(0.0f);
}

void UIScenePick::Pick(const char* kind, const PickCallBack& callback,
                       const engine::PointerEventData& eventData, bool withPoint) {
    // Checked first, so no ray is cast and nothing is traced when nobody listens.
    if (!callback) {
        return;
    }
    const engine::Camera* camera = MainCamera();
    if (camera == nullptr) {
        // Without a camera the callback still runs, with no object and a zero point, so a listener
        // is still told of the press or release.
        Fire(callback, nullptr, glm::vec3(0.0f), eventData.delta);
        return;
    }
    const engine::Ray ray = camera->ScreenPointToRay({eventData.position, 0.0f});
    engine::GameObject* hitGo = nullptr;
    glm::vec3 point(0.0f);
    const bool hit = RaycastIgnorePlayer(ray, hitGo, point);
    // Three cases: a hit on a press reports the physics point, a hit on a release or click reports
    // zero, and a miss reports the mesh point.
    const glm::vec3 navPos = hit ? (withPoint ? point : glm::vec3(0.0f)) : NavPoint(ray);
    if (engine::Trace::enabled()) {
        engine::Trace::Write("scene_pick", {{"kind", kind},
                                            {"hit", hitGo != nullptr ? hitGo->name() : ""},
                                            {"navPos", {navPos.x, navPos.y, navPos.z}}});
    }
    Fire(callback, hitGo, navPos, eventData.delta);
}

void UIScenePick::OnEnable() {
    UIBase::OnEnable();
    // Forgets a press that was held when the window was disabled, so it does not go on repeating
    // drags once enabled again.
    m_isDraging = false;
}

void UIScenePick::OnPointerDown(engine::PointerEventData& eventData) {
    m_isDraging = true;
    // The longer gap applies only to the first repeat; DragPick then sets the shorter one.
    m_nextDragDelay = pickDownDragGap();
    m_lastPointEventData = eventData;
    Pick("down", callbackDown(), eventData, true);
}

void UIScenePick::OnPointerUp(engine::PointerEventData& eventData) {
    m_isDraging = false;
    Pick("up", callbackUp(), eventData, false);
}

void UIScenePick::OnPointerClick(engine::PointerEventData& eventData) {
    m_isDraging = false;
    Pick("click", callbackClick(), eventData, false);
}

void UIScenePick::OnDrag(engine::PointerEventData& eventData) {
    DragPick(eventData);
}

void UIScenePick::DragPick(const engine::PointerEventData& eventData) {
    m_isDraging = true;
    // Restarts the gap on real drags too, so repeats come only when no drag event has arrived for
    // that long.
    m_nextDragDelay = pickNavDragGap();
    m_lastPointEventData = eventData;
    const PickCallBack& callback = callbackDrag();
    if (!callback) {
        return;
    }
    const engine::Camera* camera = MainCamera();
    const glm::vec3 navPos = camera != nullptr
                                 ? NavPoint(camera->ScreenPointToRay({eventData.position, 0.0f}))
                                 : glm::vec3(0.0f);
    Fire(callback, nullptr, navPos, eventData.delta);
}

// The repeat stands for a finger held where it was: the same position, no movement since the
// last event, so what the drag steers is not pushed on again each time.
void UIScenePick::Update() {
    if (!m_isDraging) {
        return;
    }
    // Unscaled time keeps the repeats coming when the game's time scale is slowed or zero. At most
    // one repeat is made per frame, and DragPick sets the gap afresh, so lateness is not made up.
    m_nextDragDelay -= engine::Time::unscaledDeltaTime();
    if (m_nextDragDelay <= 0.0f) {
        // Works on a copy because DragPick overwrites the stored event with its argument.
        engine::PointerEventData held = m_lastPointEventData;
        held.delta = glm::vec2(0.0f);
        DragPick(held);
    }
}
