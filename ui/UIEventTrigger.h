#pragma once

#include <glm/vec2.hpp>

#include "engine/core/Delegate.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventInterfaces.h"

/// Relays the pointer events of its object to one handler each. Handlers get the object;
/// the drag handler also gets the pointer's movement since the previous drag event (screen
/// pixels). Main thread only.
class UIEventTrigger : public engine::Behaviour,
                       public engine::IPointerDownHandler,
                       public engine::IPointerUpHandler,
                       public engine::IPointerClickHandler,
                       public engine::IBeginDragHandler,
                       public engine::IDragHandler,
                       public engine::IEndDragHandler,
                       public engine::IDropHandler,
                       public engine::IPointerEnterHandler,
                       public engine::IPointerExitHandler {
    ENGINE_COMPONENT(UIEventTrigger)

public:
    using VoidDelegate = engine::Delegate<void(engine::GameObject*)>;
    using VectorDelegate = engine::Delegate<void(engine::GameObject*, glm::vec2)>;

    VoidDelegate onDown;
    VoidDelegate onUp;
    VoidDelegate onClick;
    VoidDelegate onBeginDrag;
    VectorDelegate onDrag;
    VoidDelegate onEndDrag;
    VoidDelegate onDrop;
    VoidDelegate onEnter;
    VoidDelegate onExit;

    /// The trigger on go, added first when there is none; nullptr for a null go.
    static UIEventTrigger* Get(engine::GameObject* go);

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void OnDrop(engine::PointerEventData& eventData) override;
    void OnPointerEnter(engine::PointerEventData& eventData) override;
    void OnPointerExit(engine::PointerEventData& eventData) override;
};
