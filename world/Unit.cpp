/*
 * Runs a unit's life cycle and frame order, and measures its body from its collider. Awake caches
 * the animator and the skinned renderer and puts the object on the unit layer. Update advances
 * movement, following and collision, and LateUpdate then handles motion, visibility, the shadow
 * and the path-finding action. Height and radius derive from the bounds, which go through
 * cachedCollider. Settings common to all units, and the shared empty unit, live in UnitClassState.
 */
#include "world/Unit.h"

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/collision/Colliders.h"
#include "engine/core/StateStore.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "render/Layer.h"
#include "render/WPShadow.h"
#include "world/UnitState.h"

ENGINE_DEFINE_COMPONENT(Unit, engine::Behaviour)

UnitClassState& UnitClassState::Get() {
    return engine::StateStore::Current().Get<UnitClassState>();
}

namespace {

// The first component of a type, by name, on the object or below it (renderers the engine
// may not have yet are found by their type's name).
engine::Component* FindInChildren(engine::GameObject* go, std::string_view typeName) {
    // Depth first: the object itself, then each child's whole subtree in order. An inactive child
    // is skipped with everything below it, but the starting object's own active state is not
    // tested.
    if (engine::Component* c = go->GetComponent(typeName)) {
        return c;
    }
    for (engine::Transform* child : go->transform()->children()) {
        if (!child->gameObject()->activeSelf()) {
            continue;
        }
        if (engine::Component* c = FindInChildren(child->gameObject(), typeName)) {
            return c;
        }
    }
    return nullptr;
}

}  // namespace

Unit::Unit()
    : m_defaultIdleMotionHash(MotionHash::Idle), m_defaultMoveMotionHash(MotionHash::Run) {}

Unit::~Unit() = default;

void Unit::Awake() {
    m_createTime = engine::Time::realtimeSinceStartup();
    m_animator = gameObject()->GetComponentInChildren<engine::Animator>();
    if (engine::Animator* a = m_animator.Get();
        a != nullptr && a->cullingMode() != engine::AnimatorCullingMode::CullCompletely) {
        a->SetCullingMode(engine::AnimatorCullingMode::CullCompletely);
    }
    m_smRender = FindInChildren(gameObject(), "SkinnedMeshRenderer");
    // Only the root's layer is tested: when it is already right, descendants on other layers keep
    // theirs.
    if (gameObject()->layer() != Layer::sUnit) {
        Layer::SetAllLayer(transform(), Layer::sUnit);
    }
}

void Unit::OnEnable() {
    m_isActive = true;
}

void Unit::OnDisable() {
    m_isActive = false;
}

void Unit::OnDestroy() {
    StopFootsteps();
    ClearRender();
    if (engine::Application::isPlaying()) {
        // Volumes that counted the unit inside hear it leave: no exit comes for a body
        // that goes.
        const std::vector<engine::Handle<UnitTrigger>> triggers = UnitClassState::Get().triggers;
        // Walks a copy, so the registered list may change during these calls. Triggers that are
        // already gone resolve to null and are skipped.
        for (const engine::Handle<UnitTrigger>& trigger : triggers) {
            if (UnitTrigger* t = trigger.Get()) {
                t->ForgetLeaving(this);
            }
        }
    }
    // Callbacks held by the unit go with it; a shared action stays with its other holders.
    m_pathFindCallbacks.reset();
}

bool Unit::ReceiveMessage(std::string_view method, const std::any& arg) {
    // The two visibility messages are consumed here by name and set the flag behind isVisible; all
    // others go on to the base class.
    if (method == "OnBecameVisible") {
        m_isVisible = true;
        return true;
    }
    if (method == "OnBecameInvisible") {
        m_isVisible = false;
        return true;
    }
    return engine::Behaviour::ReceiveMessage(method, arg);
}

engine::Transform* Unit::cachedTransform() {
    if (m_cacheTrans.Get() == nullptr) {
        m_cacheTrans = transform();
    }
    return m_cacheTrans.Get();
}

std::string Unit::ToString() const {
    return fmt::format("{} (Unit)", gameObject() != nullptr ? gameObject()->name() : "null");
}

Unit* Unit::emptyUnit() {
    UnitClassState& s = UnitClassState::Get();
    // The state holds only a handle, so if the shared unit has been destroyed the next call makes
    // a new one.
    if (Unit* unit = s.emptyUnit.Get()) {
        return unit;
    }
    engine::GameObject* go = engine::GameObject::Create("EmptyUnit");
    Unit* unit = go->AddComponent<Unit>();
    unit->SetShadowType(ShadowType::None);
    engine::DontDestroyOnLoad(go);
    s.emptyUnit = unit;
    return unit;
}

int Unit::navCollisionType() {
    return UnitClassState::Get().navCollisionType;
}

void Unit::SetNavCollisionType(int type) {
    UnitClassState::Get().navCollisionType = type;
}

float Unit::navCollisionScale() {
    return UnitClassState::Get().navCollisionScale;
}

void Unit::SetNavCollisionScale(float scale) {
    UnitClassState::Get().navCollisionScale = scale;
}

engine::Collider* Unit::cachedCollider() {
    if (engine::Collider* c = m_cacheCollider.Get()) {
        return c;
    }
    // A cached collider that has been destroyed is looked up again: another may have
    // taken its place (a trigger volume's).
    if (m_cacheCollider.id() != 0) {
        // A non-zero id that no longer resolves means there was a collider once, unlike a unit
        // that never had one. Clearing both fields lets the search below run again.
        m_cacheCollider.Reset();
        m_noCollider = false;
    }
    // A failed search is remembered so that it is not repeated on each call. A collider added
    // afterwards stays unseen until RefreshCollider is called.
    if (m_noCollider) {
        return nullptr;
    }
    engine::Collider* c = gameObject()->GetComponent<engine::Collider>();
    m_cacheCollider = c;
    m_noCollider = c == nullptr;
    return c;
}

void Unit::RefreshCollider() {
    m_cacheCollider.Reset();
    m_noCollider = false;
}

// Full extents, before scaling: a sphere of radius 0.5 gives 1 on each axis, and a capsule of
// radius 0.3 and height 1.8 gives (0.6, 1.8, 0.6). No collider, or one of another kind, gives
// zero.
glm::vec3 Unit::boundSize() {
    engine::Collider* c = cachedCollider();
    if (auto* box = dynamic_cast<engine::BoxCollider*>(c)) {
        return box->size();
    }
    if (auto* sphere = dynamic_cast<engine::SphereCollider*>(c)) {
        return glm::vec3(2.0f * sphere->radius());
    }
    if (auto* capsule = dynamic_cast<engine::CapsuleCollider*>(c)) {
        return {2.0f * capsule->radius(), capsule->height(), 2.0f * capsule->radius()};
    }
    return glm::vec3(0.0f);
}

glm::vec3 Unit::boundCenter() {
    engine::Collider* c = cachedCollider();
    return c != nullptr ? c->center() : glm::vec3(0.0f);
}

glm::vec3 Unit::boundSizeScaled() {
    // Multiplies axis by axis with the unit's own local scale; the scale of its parents does not
    // enter.
    return boundSize() * transform()->localScale();
}

glm::vec3 Unit::boundCenterScaled() {
    return boundCenter() * transform()->localScale();
}

float Unit::height() {
    // The correction is added after scaling: a body 1.8 high at scale 2 with a correction of 0.1
    // is 3.7 high.
    return boundSizeScaled().y + m_fixHeight;
}

float Unit::radius() {
    // Uses the x extent alone, so for a box the depth along z has no influence.
    return boundSizeScaled().x / 2.0f;
}

void Unit::Update() {
    m_timeDelta = engine::Time::deltaTime();
    m_timeElapse += m_timeDelta;
    const float dt = m_timeDelta;
    // At most one of these runs per frame: knock-back comes before walking, and walking before
    // turning on the spot. A pending turn therefore waits until the other two have ended.
    if (m_hitBackRemainDis > 0.0f) {
        UpdateHitBack(dt);
    } else if (m_isNavMoving) {
        UpdateNavMoving(dt);
    } else if (m_isFacing) {
        UpdateFace(m_curFaceAngle, dt);
    }
    // Following and collision are outside that choice and run in addition to it, after the
    // movement step.
    if (m_followTarget.Get() != nullptr) {
        UpdateFollow();
    }
    if (navEnable()) {
        UpdateNavCollision();
    }
}

void Unit::LateUpdate() {
    UpdateMotion();
    UpdateVisibility();
    UpdateShadow();
    UpdateFindPathAction();
}

bool Unit::inShadowMapLayers() const {
    const int layer = gameObject()->layer();
    // The range test comes first because shifting a 32-bit value by a negative amount or by 32 or
    // more is undefined. Layer 8, for example, tests bit value 256.
    return layer >= 0 && layer < 32 &&
           (static_cast<uint32_t>(WPShadow::activeCullingMask()) & (1u << layer)) != 0;
}
