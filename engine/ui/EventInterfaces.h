#pragma once

#include <exception>
#include <vector>

#include <fmt/format.h>

#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

/// Pointer and selection handlers. A component takes an event by deriving from the
/// interface; the event system sends each event to the first object, from the hit one
/// upwards, that has an active, enabled component taking it (enter and exit go to every
/// object on the way), and there to every such component on that object.
class IEventSystemHandler {
public:
    virtual ~IEventSystemHandler() = default;
};

class IPointerEnterHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
class IPointerExitHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
class IPointerDownHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
class IPointerClickHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
/// At the press, on the object that would be dragged.
class IInitializePotentialDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
class IBeginDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
/// On the object under the pointer when a drag ends.
class IDropHandler : public virtual IEventSystemHandler {
public:
    virtual void OnDrop(PointerEventData& eventData) = 0;
};
class ISelectHandler : public virtual IEventSystemHandler {
public:
    virtual void OnSelect() = 0;
};
class IDeselectHandler : public virtual IEventSystemHandler {
public:
    virtual void OnDeselect() = 0;
};
/// Every frame while selected.
class IUpdateSelectedHandler : public virtual IEventSystemHandler {
public:
    virtual void OnUpdateSelected() = 0;
};

namespace ExecuteEvents {

template <typename Handler>
bool CanHandle(const GameObject* target) {
    if (target == nullptr) {
        return false;
    }
    for (const auto& c : target->components()) {
        if (dynamic_cast<Handler*>(c.get()) != nullptr && c->isActiveAndEnabled() &&
            !c->isDestroying()) {
            return true;
        }
    }
    return false;
}

/// Calls call(handler) for every active, enabled handler on target; true when one took
/// it. A handler that throws is logged as "<Type>.<method>: <message>".
template <typename Handler, typename Call>
bool Execute(GameObject* target, const char* method, Call&& call) {
    if (target == nullptr) {
        return false;
    }
    std::vector<ObjectId> ids;
    for (const auto& c : target->components()) {
        if (dynamic_cast<Handler*>(c.get()) != nullptr) {
            ids.push_back(c->instanceId());
        }
    }
    bool handled = false;
    for (ObjectId id : ids) {
        auto* c = static_cast<Component*>(ObjectDB::Find(id));
        if (c == nullptr || !c->isActiveAndEnabled() || c->isDestroying()) {
            continue;
        }
        handled = true;
        try {
            call(*dynamic_cast<Handler*>(c));
        } catch (const std::exception& e) {
            Log::Write(LogType::Exception,
                       fmt::format("{}.{}: {}", c->GetType().name, method, e.what()));
        }
    }
    return handled;
}

/// The first object from target upwards that takes the event, or nullptr.
template <typename Handler>
GameObject* GetEventHandler(GameObject* target) {
    for (Transform* t = target != nullptr ? target->transform() : nullptr; t != nullptr;
         t = t->parent()) {
        if (CanHandle<Handler>(t->gameObject())) {
            return t->gameObject();
        }
    }
    return nullptr;
}

/// Execute on the first object from target upwards that takes the event; that object, or
/// nullptr.
template <typename Handler, typename Call>
GameObject* ExecuteHierarchy(GameObject* target, const char* method, Call&& call) {
    GameObject* handler = GetEventHandler<Handler>(target);
    if (handler != nullptr) {
        Execute<Handler>(handler, method, call);
    }
    return handler;
}

}  // namespace ExecuteEvents

}  // namespace engine
