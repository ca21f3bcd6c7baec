#pragma once

#include <map>

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/RectTransform.h"

/// A draggable item icon that is also a drop target. Dragging a source puts a ghost copy of
/// it on top of its canvas that follows the finger (one per pointer) and lets pointer events
/// through to what lies beneath; targets report a draggable source entering, leaving and
/// being dropped on them. A ghost goes when its drag ends, when its drag begins again, and
/// when the source is disabled or destroyed mid-drag. Main thread only.
class UIDragDropObject : public engine::Behaviour,
                         public engine::IBeginDragHandler,
                         public engine::IDragHandler,
                         public engine::IEndDragHandler,
                         public engine::IDropHandler,
                         public engine::IPointerEnterHandler,
                         public engine::IPointerExitHandler {
    ENGINE_COMPONENT(UIDragDropObject)

public:
    using Action = engine::Delegate<void(engine::GameObject* go)>;

    Action onBeginDragAction;
    Action onDropAction;
    Action onPointerEnterAction;
    Action onPointerExitAction;
    bool canDrag = true;
    bool canDrop = true;

    /// The pointer's ghost, or nullptr.
    engine::RectTransform* ghost(int pointerId) const;
    size_t ghostCount() const { return mDraggingObject.size(); }

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void OnDrop(engine::PointerEventData& eventData) override;
    void OnPointerEnter(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void OnDisable() override;

private:
    static bool IsDraggable(const engine::GameObject* go);
    engine::Canvas* FindCanvas();
    void DestroyGhost(int pointerId);

    engine::Handle<engine::Canvas> mCanvas;
    std::map<int, engine::Handle<engine::RectTransform>> mDraggingObject;
};
