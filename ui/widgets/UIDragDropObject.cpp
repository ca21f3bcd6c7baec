/*
 * Lets an object be dragged as a ghost copy and take drops from others of its kind. OnBeginDrag
 * makes the ghost under the canvas, OnDrag moves it and OnEndDrag destroys it, while the original
 * stays where it is. The map mDraggingObject keeps the ghosts by pointer id, so several pointers
 * can each carry one. On the receiving side, drop, enter and exit reach their callbacks only while
 * canDrop is set.
 */
#include "ui/widgets/UIDragDropObject.h"

#include "engine/app/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PointerEventData.h"

#include "util/ScreenTool.h"

ENGINE_DEFINE_COMPONENT(UIDragDropObject, engine::Behaviour)

namespace {

// Callbacks may replace themselves or destroy this object: they run from a copy.
void Fire(const UIDragDropObject::Action& action, engine::GameObject* go) {
    if (action) {
        const UIDragDropObject::Action copy = action;
        copy(go);
    }
}

}  // namespace

bool UIDragDropObject::IsDraggable(const engine::GameObject* go) {
    // The component must sit on the dragged object itself, as its parents are not searched; a null
    // object counts as not draggable.
    const UIDragDropObject* source = go != nullptr ? go->GetComponent<UIDragDropObject>() : nullptr;
    return source != nullptr && source->canDrag;
}

engine::Canvas* UIDragDropObject::FindCanvas() {
    if (mCanvas.Get() == nullptr) {
        mCanvas = gameObject()->GetComponentInParent<engine::Canvas>();
    }
    return mCanvas.Get();
}

engine::RectTransform* UIDragDropObject::ghost(int pointerId) const {
    const auto found = mDraggingObject.find(pointerId);
    return found != mDraggingObject.end() ? found->second.Get() : nullptr;
}

void UIDragDropObject::DestroyGhost(int pointerId) {
    const auto found = mDraggingObject.find(pointerId);
    if (found == mDraggingObject.end()) {
        return;
    }
    // The ghost may already be gone, for instance along with its canvas; its entry is erased all
    // the same.
    if (engine::RectTransform* ghostRect = found->second.Get()) {
        engine::Destroy(ghostRect->gameObject());
    }
    mDraggingObject.erase(found);
}

void UIDragDropObject::OnBeginDrag(engine::PointerEventData& eventData) {
    const engine::Handle<UIDragDropObject> self(this);
    Fire(onBeginDragAction, eventData.dragObject());
    // The callback may have destroyed or disabled this object or cleared canDrag. The handle is
    // tested first because no member may be touched once the object is gone.
    if (self.Get() == nullptr || !isActiveAndEnabled() || !canDrag) {
        return;
    }
    engine::Canvas* canvas = FindCanvas();
    if (canvas == nullptr) {
        return;
    }
    // A ghost still held under this pointer id would lose its entry when the map is written below,
    // and nothing here could destroy it any more.
    DestroyGhost(eventData.pointerId);
    engine::GameObject* copy = engine::Instantiate(*gameObject(), canvas->transform());
    engine::RectTransform* rt = engine::RectTransform::Ensure(copy);
    rt->SetAsLastSibling();
    // With anchors and pivot in the middle, the anchored position set in OnDrag is the offset of
    // the ghost's centre from the canvas's centre.
    rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->SetPivot({0.5f, 0.5f});
    // The copy may have brought a CanvasGroup along from the original; one is added only if it did
    // not.
    auto* group = copy->GetComponent<engine::CanvasGroup>();
    if (group == nullptr) {
        group = copy->AddComponent<engine::CanvasGroup>();
    }
    // The ghost lies under the pointer, so it must let raycasts through for the object beneath to
    // receive the drop.
    group->SetBlocksRaycasts(false);
    mDraggingObject[eventData.pointerId] = rt;
}

void UIDragDropObject::OnDrag(engine::PointerEventData& eventData) {
    if (!canDrag) {
        return;
    }
    if (engine::RectTransform* rt = ghost(eventData.pointerId)) {
        const glm::vec2 p = ScreenTool::ToTopUguiCenterPosByPoint(eventData.position);
        rt->SetAnchoredPosition3D({p.x, p.y, 0.0f});
    }
}

// Whatever canDrag says now: a ghost made while it was true must not outlive its drag.
void UIDragDropObject::OnEndDrag(engine::PointerEventData& eventData) {
    DestroyGhost(eventData.pointerId);
}

void UIDragDropObject::OnDrop(engine::PointerEventData& eventData) {
    if (canDrop && IsDraggable(eventData.dragObject())) {
        if (engine::Trace::enabled()) {
            engine::Trace::Write("drag_dropped", {{"source", eventData.dragObject()->name()},
                                                  {"target", gameObject()->name()}});
        }
        // This comes last because the callback may destroy this object.
        Fire(onDropAction, eventData.dragObject());
    }
}

void UIDragDropObject::OnPointerEnter(engine::PointerEventData& eventData) {
    if (canDrop && IsDraggable(eventData.dragObject())) {
        Fire(onPointerEnterAction, eventData.enterObject());
    }
}

void UIDragDropObject::OnPointerExit(engine::PointerEventData& eventData) {
    // Unlike entering, leaving does not ask whether the dragged object is draggable, only that
    // there is an entered object to report.
    if (canDrop && eventData.enterObject() != nullptr) {
        Fire(onPointerExitAction, eventData.enterObject());
    }
}

void UIDragDropObject::OnDisable() {
    // A disabled object may not see its drags end, so its ghosts go now. DestroyGhost erases the
    // entry, so the loop takes the first one afresh each time and keeps no iterator.
    while (!mDraggingObject.empty()) {
        DestroyGhost(mDraggingObject.begin()->first);
    }
}

void UIDragDropObject::ReadFields(const engine::TemplateReader& reader) {
    canDrag = reader.GetBool("canDrag", canDrag);
    canDrop = reader.GetBool("canDrop", canDrop);
}

void UIDragDropObject::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetBool("canDrag", canDrag);
    writer.SetBool("canDrop", canDrop);
}
