// The unit's shadow: none, a blob under its feet, or a real-time one; units on the shadow
// pass's layers are shadowed by that pass instead.
#include "engine/app/QualitySettings.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"

#include "world/Unit.h"
#include "world/UnitState.h"

namespace {

constexpr const char* kBlobName = "simpleShadow";

}  // namespace

engine::Light* Unit::realLight() {
    UnitClassState& s = UnitClassState::Get();
    if (engine::Light* light = s.realLight.Get()) {
        return light;
    }
    engine::Light* light = nullptr;
    if (engine::GameObject* tagged = engine::GameObject::FindWithTag("RealLight")) {
        light = tagged->GetComponent<engine::Light>();
    }
    if (light == nullptr) {
        // A stand-in that is never on, so real-time shadows read as off.
        engine::GameObject* none = engine::GameObject::Create("no_real_light");
        light = none->AddComponent<engine::Light>();
        light->SetEnabled(false);
    }
    s.realLight = light;
    return light;
}

// Needs both the switch and a lit light: after SetRealShadow(true) this still reads false while
// the light is disabled.
bool Unit::realShadow() {
    const engine::Light* light = realLight();
    return UnitClassState::Get().realShadow && light != nullptr && light->enabled();
}

void Unit::SetRealShadow(bool enable) {
    UnitClassState::Get().realShadow = enable;
}

bool Unit::realShadowPlayer() {
    const engine::Light* light = realLight();
    return UnitClassState::Get().realShadowPlayer && light != nullptr && light->enabled();
}

void Unit::SetRealShadowPlayer(bool enable) {
    UnitClassState::Get().realShadowPlayer = enable;
}

void Unit::SetCastShadows(bool cast) {
    if (auto* renderer = dynamic_cast<engine::Renderer*>(m_smRender.Get());
        renderer != nullptr && renderer->castShadows() != cast) {
        renderer->SetCastShadows(cast);
    }
}

void Unit::DestroyShadow() {
    if (engine::Transform* blob = m_shadowTrans.Get()) {
        engine::Destroy(blob->gameObject());
    }
    // The handle is dropped at once, so the next UpdateShadow() can make a new blob.
    m_shadowTrans.Reset();
}

// Picks one outcome, the first test that fits deciding: no shadow, real-time, nothing for a
// parented unit, and last the blob. Every branch switches off casting or removes the blob as
// needed, so a unit does not show both kinds. Repeated calls are fine, since a blob that exists is
// kept.
void Unit::UpdateShadow() {
    if (inShadowMapLayers() || !m_shadowEnable || m_shadowType == ShadowType::None) {
        SetCastShadows(false);
        DestroyShadow();
        return;
    }
    // Units tagged Player have a second switch: with realShadow off and realShadowPlayer on, they
    // alone may cast.
    const bool realAllowed =
        realShadow() || (realShadowPlayer() && gameObject()->CompareTag("Player"));
    // A RealTime unit that fails this test is not left bare but falls through to the blob rules.
    if (realAllowed && m_shadowType == ShadowType::RealTime &&
        engine::QualitySettings::shadows() != 0) {
        SetCastShadows(true);
        DestroyShadow();
        return;
    }
    if (transform()->parent() != nullptr) {
        SetCastShadows(false);
        DestroyShadow();
        return;
    }
    SetCastShadows(false);
    if (m_shadowTrans.Get() != nullptr || cachedCollider() == nullptr) {
        return;
    }
    UnitClassState& s = UnitClassState::Get();
    const std::shared_ptr<engine::Template> source = engine::Resources::LoadTemplate(kBlobName);
    if (source == nullptr) {
        if (!s.shadowTemplateMissing) {
            s.shadowTemplateMissing = true;
            engine::Log::Warning("Unit: no built-in template {}: units show no blob shadow",
                                 kBlobName);
        }
        return;
    }
    engine::GameObject* blob = engine::Instantiate(*source, transform());
    if (blob == nullptr) {
        return;
    }
    blob->SetName(kBlobName);
    blob->SetLayer(gameObject()->layer());
    engine::Transform* t = blob->transform();
    // The agent's base offset is taken off again: an offset of 0.2 gives -0.19. SetPosition()
    // applies the same rule, so the two must change together.
    float y = 0.01f;
    if (navEnable()) {
        if (const engine::NavMeshAgent* agent = m_navMeshAgent.Get()) {
            y -= agent->baseOffset();
        }
    }
    const glm::vec3 center = boundCenter();
    t->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    t->SetLocalPosition({center.x, y, center.z});
    // The blob is a child of the unit and inherits its scale, so it takes the unscaled bound size.
    t->SetLocalScale(boundSize());
    m_shadowTrans = t;
}
