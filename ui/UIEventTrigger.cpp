/*
 * Passes each pointer event the object receives to the delegate assigned for it, through Fire or,
 * for drags, directly.
 */
#include "ui/UIEventTrigger.h"

#include "engine/scene/GameObject.h"

ENGINE_DEFINE_COMPONENT(UIEventTrigger, engine::Behaviour)

namespace {

// A handler may destroy the object or replace itself, so it runs from a copy.
void Fire(const UIEventTrigger::VoidDelegate& handler, engine::GameObject* go) {
    // An unassigned handler is skipped, so a fresh trigger ignores its events.
    if (handler) {
        const UIEventTrigger::VoidDelegate copy = handler;
        copy(go);
    }
}

}  // namespace

// Repeated calls for one object return the same trigger, so assigning a handler replaces the one
// set by an earlier caller.
UIEventTrigger* UIEventTrigger::Get(engine::GameObject* go) {
    if (go == nullptr) {
        return nullptr;
    }
    if (auto* existing = go->GetComponent<UIEventTrigger>()) {
        return existing;
    }
    return go->AddComponent<UIEventTrigger>();
}

void UIEventTrigger::OnPointerDown(engine::PointerEventData&) {
    Fire(onDown, gameObject());
}
void UIEventTrigger::OnPointerUp(engine::PointerEventData&) {
    Fire(onUp, gameObject());
}
void UIEventTrigger::OnPointerClick(engine::PointerEventData&) {
    Fire(onClick, gameObject());
}
void UIEventTrigger::OnBeginDrag(engine::PointerEventData&) {
    Fire(onBeginDrag, gameObject());
}
void UIEventTrigger::OnDrag(engine::PointerEventData& eventData) {
    // Fire takes handlers without a movement argument, so the drag repeats its check and its copy
    // here.
    if (onDrag) {
        const VectorDelegate copy = onDrag;
        copy(gameObject(), eventData.delta);
    }
}
void UIEventTrigger::OnEndDrag(engine::PointerEventData&) {
    Fire(onEndDrag, gameObject());
}
void UIEventTrigger::OnDrop(engine::PointerEventData&) {
    Fire(onDrop, gameObject());
}
void UIEventTrigger::OnPointerEnter(engine::PointerEventData&) {
    Fire(onEnter, gameObject());
}
void UIEventTrigger::OnPointerExit(engine::PointerEventData&) {
    Fire(onExit, gameObject());
}
