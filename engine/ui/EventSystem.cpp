/*
 * Tracks the selected object, gathers pointer hits in order and drives the input module each
 * frame. Enabled event systems stand in a per-client list; current picks the newest living one,
 * and Update lets only that one process input. RaycastAll collects hits from the raycasters and
 * sorts them with Before, and selection changes send deselect and select events through
 * ExecuteEvents.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/PointerInputModule.h"

namespace engine {
namespace {

// The client's enabled event systems, in enabling order.
struct EventSystemList {
    std::vector<ObjectId> ids;
};

std::vector<ObjectId>& EnabledEventSystems() {
    return StateStore::Current().Get<EventSystemList>().ids;
}

bool Before(const RaycastResult& a, const RaycastResult& b) {
    const GraphicRaycaster* ma = a.module.Get();
    const GraphicRaycaster* mb = b.module.Get();
    // Raycasters are weighed against each other only when they differ and both still exist;
    // otherwise the hits' own values decide.
    if (ma != mb && ma != nullptr && mb != nullptr) {
        const Camera* ca = ma->eventCamera();
        const Camera* cb = mb->eventCamera();
        // Camera depth counts only if both have a camera: depth 5 comes before depth 1. With a
        // camera missing or equal depths, the sort order priority is next.
        if (ca != nullptr && cb != nullptr && ca->depth() != cb->depth()) {
            return ca->depth() > cb->depth();
        }
        if (ma->sortOrderPriority() != mb->sortOrderPriority()) {
            return ma->sortOrderPriority() > mb->sortOrderPriority();
        }
        if (ma->renderOrderPriority() != mb->renderOrderPriority()) {
            return ma->renderOrderPriority() > mb->renderOrderPriority();
        }
    }
    if (a.sortingOrder != b.sortingOrder) {
        return a.sortingOrder > b.sortingOrder;
    }
    // Depths from different raycasters aren't compared; such hits go on to distance, nearer first.
    if (ma == mb && a.depth != b.depth) {
        return a.depth > b.depth;
    }
    if (a.distance != b.distance) {
        return a.distance < b.distance;
    }
    return a.index < b.index;
}

}  // namespace

ENGINE_DEFINE_COMPONENT(EventSystem, Behaviour)

EventSystem* EventSystem::current() {
    auto& ids = EnabledEventSystems();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        if (auto* es = dynamic_cast<EventSystem*>(ObjectDB::Find(*it));
            es != nullptr && !es->isDestroying()) {
            return es;
        }
    }
    return nullptr;
}

void EventSystem::SetSelectedGameObject(GameObject* selected) {
    ENGINE_FAIL_IF(m_selecting, , "SetSelectedGameObject: called while selecting '{}'",
                   selected != nullptr ? selected->name() : std::string("none"));
    if (selected == m_selected.Get()) {
        return;
    }
    // Refuses calls from the handlers below. A std::exception in a handler is logged inside
    // Execute, so the flag is still cleared at the end.
    m_selecting = true;
    ExecuteEvents::Execute<IDeselectHandler>(m_selected.Get(), "OnDeselect",
                                             [](IDeselectHandler& h) { h.OnDeselect(); });
    // Changed between the two events: OnDeselect still sees the old object as selected, OnSelect
    // the new one.
    m_selected = selected;
    ExecuteEvents::Execute<ISelectHandler>(selected, "OnSelect",
                                           [](ISelectHandler& h) { h.OnSelect(); });
    m_selecting = false;
}

void EventSystem::RaycastAll(glm::vec2 screenPoint, std::vector<RaycastResult>& results) const {
    results.clear();
    for (const GraphicRaycaster* raycaster : GraphicRaycaster::All()) {
        raycaster->Raycast(screenPoint, results);
    }
    // At first the index is the order of arrival, the last tie-breaker in Before; after sorting it
    // is rewritten as the place in the result.
    for (size_t i = 0; i < results.size(); ++i) {
        results[i].index = static_cast<int>(i);
    }
    std::stable_sort(results.begin(), results.end(), Before);
    for (size_t i = 0; i < results.size(); ++i) {
        results[i].index = static_cast<int>(i);
    }
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    const PointerInputModule* module = inputModule();
    return module != nullptr && module->IsPointerOverGameObject(pointerId);
}

PointerInputModule* EventSystem::inputModule() const {
    return gameObject() != nullptr ? gameObject()->GetComponent<PointerInputModule>() : nullptr;
}

void EventSystem::OnEnable() {
    // Appending makes this the current system; once it is disabled, the latest one still enabled
    // takes over.
    EnabledEventSystems().push_back(instanceId());
}

void EventSystem::OnDisable() {
    std::erase(EnabledEventSystems(), instanceId());
}

void EventSystem::Update() {
    if (current() != this) {
        return;
    }
    PointerInputModule* module = inputModule();
    if (module != nullptr && module->isActiveAndEnabled()) {
        module->Process(*this);
    }
}

void EventSystem::ReadFields(const TemplateReader& reader) {
    m_pixelDragThreshold = reader.GetInt("pixelDragThreshold", m_pixelDragThreshold);
}

void EventSystem::WriteFields(TemplateWriter& writer) const {
    writer.SetInt("pixelDragThreshold", m_pixelDragThreshold);
}

}  // namespace engine
