/*
 * Turns a unit's collider into a volume that tells a script which other units enter, stay and
 * leave. SetTrigger() prepares collider and callback; engine messages then pass from
 * ReceiveMessage() through Entered(), Stays() or Left() to Report(), the one place that runs the
 * script and carries out its answer. m_triggerMaps remembers who is inside, and m_gone closes the
 * volume for good.
 */
#include "world/UnitTrigger.h"

#include <algorithm>

#include "engine/app/Application.h"
#include "engine/collision/Colliders.h"
#include "engine/core/Handle.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "world/Unit.h"
#include "world/UnitState.h"

ENGINE_DEFINE_COMPONENT(UnitTrigger, engine::Behaviour)

namespace {

// The collider of the wanted shape on go: one of another shape goes, a missing one is added.
template <class Shape>
Shape* ColliderOfShape(engine::GameObject* go) {
    engine::Collider* c = go->GetComponent<engine::Collider>();
    if (auto* same = dynamic_cast<Shape*>(c)) {
        return same;
    }
    if (c != nullptr) {
        engine::Destroy(c);
    }
    return go->AddComponent<Shape>();
}

}  // namespace

void UnitTrigger::SetTrigger(Unit* unit, UnitEvent callback, const glm::vec3& size) {
    if (unit == nullptr || callback.empty()) {
        engine::Log::Warning("SetTrigger callback is null: {}",
                             unit != nullptr ? unit->ToString() : "null");
        return;
    }
    engine::GameObject* go = unit->gameObject();
    // A second call reuses the component: callback and shape change, but the memory of who is
    // inside stays.
    auto* trigger = go->GetComponent<UnitTrigger>();
    if (trigger == nullptr) {
        trigger = go->AddComponent<UnitTrigger>();
    }
    trigger->m_triggerCallback = std::move(callback);
    engine::Collider* volume = nullptr;
    // Size (2, 1, 4) makes a box, while (0, 3, 0) makes a sphere of radius 3.
    if (size.x > 0.01f && size.y > 0.01f) {
        auto* box = ColliderOfShape<engine::BoxCollider>(go);
        box->SetCenter(glm::vec3(0.0f));
        box->SetSize(size);
        volume = box;
    } else {
        auto* sphere = ColliderOfShape<engine::SphereCollider>(go);
        sphere->SetCenter(glm::vec3(0.0f));
        sphere->SetRadius(size.y);
        volume = sphere;
    }
    volume->SetIsTrigger(true);
    volume->SetEnabled(true);
    // Comes last, because the collider may have been replaced and the unit should pick up the
    // finished one.
    unit->RefreshCollider();
}

void UnitTrigger::Awake() {
    UnitClassState::Get().triggers.emplace_back(this);
}

void UnitTrigger::OnDisable() {
    // An inactive volume hears nothing, so whoever was inside is met anew when it wakes.
    m_triggerMaps.clear();
}

void UnitTrigger::OnDestroy() {
    // Set first, so a Report() whose callback led here stops when the callback returns.
    m_gone = true;
    m_triggerMaps.clear();
    if (engine::Application::isPlaying()) {
        // Finds the entry by a handle equal to the one Awake() stored.
        std::erase(UnitClassState::Get().triggers, engine::Handle<UnitTrigger>(this));
    }
}

bool UnitTrigger::Remembers(const Unit* unit) const {
    return unit != nullptr && m_triggerMaps.contains(unit->instanceId());
}

void UnitTrigger::ForgetLeaving(Unit* unit) {
    // The erase is both test and removal: a count of 0 means the unit was not inside. The entry is
    // gone before the script runs, so the volume no longer remembers the unit during the callback.
    if (m_gone || unit == nullptr || m_triggerMaps.erase(unit->instanceId()) == 0 ||
        isDestroying() || gameObject()->isDestroying()) {
        return;
    }
    Report(unit, kExit);
}

bool UnitTrigger::ReceiveMessage(std::string_view method, const std::any& arg) {
    void (UnitTrigger::*event)(Unit*) = nullptr;
    if (method == "OnTriggerEnter") {
        event = &UnitTrigger::Entered;
    } else if (method == "OnTriggerStay") {
        event = &UnitTrigger::Stays;
    } else if (method == "OnTriggerExit") {
        event = &UnitTrigger::Left;
    } else {
        return engine::Behaviour::ReceiveMessage(method, arg);
    }
    // This form of any_cast yields null for another type instead of throwing, so a foreign
    // argument ends as no unit. The message still counts as handled.
    const auto* const* other = std::any_cast<engine::Collider*>(&arg);
    Unit* unit = other != nullptr && *other != nullptr
                     ? (*other)->gameObject()->GetComponent<Unit>()
                     : nullptr;
    if (unit != nullptr && sensing()) {
        (this->*event)(unit);
    }
    return true;
}

bool UnitTrigger::sensing() const {
    if (m_gone || isDestroying() || !gameObject()->activeInHierarchy()) {
        return false;
    }
    // An answer may have switched the volume off part-way through one step's reports.
    const engine::Collider* volume = gameObject()->GetComponent<engine::Collider>();
    return volume != nullptr && volume->enabled();
}

void UnitTrigger::Entered(Unit* other) {
    // The entry time also starts the stay interval, so the first stay follows no sooner than one
    // interval later.
    m_triggerMaps[other->instanceId()] = engine::Time::realtimeSinceStartup();
    Report(other, kEnter);
}

void UnitTrigger::Stays(Unit* other) {
    const float now = engine::Time::realtimeSinceStartup();
    const auto it = m_triggerMaps.find(other->instanceId());
    // A unit last reported at 10.0 is skipped at 10.9 and reported at 11.0. One missing from the
    // map is reported at once and remembered again.
    if (it != m_triggerMaps.end() && now - it->second < kStayInterval) {
        return;
    }
    m_triggerMaps[other->instanceId()] = now;
    Report(other, kStay);
}

// Unlike ForgetLeaving(), this reports a unit even if it was not remembered.
void UnitTrigger::Left(Unit* other) {
    m_triggerMaps.erase(other->instanceId());
    Report(other, kExit);
}

void UnitTrigger::Report(Unit* other, int32_t flag) {
    // The script may destroy this volume, so the handle is taken before the call and tested after
    // it, ahead of any member.
    const engine::Handle<UnitTrigger> self(this);
    // The callback is copied: the script may install another one while it runs.
    const UnitEvent callback = m_triggerCallback;
    const int32_t action = callback(other, flag);
    if (self.Get() == nullptr || m_gone) {
        return;
    }
    switch (action) {
        case 1:
            if (auto* volume = gameObject()->GetComponent<engine::Collider>()) {
                volume->SetEnabled(false);
            }
            m_triggerMaps.clear();
            break;
        case 2:
            gameObject()->SetActive(false);
            break;
        case 3:
            // Marked before the destroy call, so messages that still arrive are refused by
            // sensing().
            m_gone = true;
            m_triggerMaps.clear();
            engine::Destroy(gameObject());
            break;
        default:
            break;
    }
}
