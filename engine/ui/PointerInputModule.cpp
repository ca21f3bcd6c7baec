/*
 * Turns each frame's touches and mouse buttons into pointer events, keeping one PointerEventData
 * per pointer in m_pointers between frames. Process loads a pointer's state, raycasts, then runs
 * ProcessPress, HandlePointerExitAndEnter and ProcessDrag on it before storing it again. These
 * steps talk to each other only through that state: the press records the objects that the drag
 * and the release later act on. Handlers run in the middle of this, so objects are held as handles
 * and looked up again between events.
 */
#include "engine/ui/PointerInputModule.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"

namespace engine {
namespace {

// Returns the nearest node at or above b that a lies under, or nullptr when either is missing or
// they share no ancestor.
GameObject* FindCommonRoot(GameObject* a, GameObject* b) {
    if (a == nullptr || b == nullptr) {
        return nullptr;
    }
    for (Transform* t = b->transform(); t != nullptr; t = t->parent()) {
        if (a->transform()->IsChildOf(t)) {
            return t->gameObject();
        }
    }
    return nullptr;
}

// lastPress changes only when the press does. Releasing A therefore leaves A in lastPress, where
// the next press looks for a repeated click.
void SetPress(PointerEventData& data, GameObject* press) {
    if (data.pointerPress.Get() != press) {
        data.lastPress = data.pointerPress;
        data.pointerPress = press;
    }
}

}  // namespace

ENGINE_DEFINE_COMPONENT(PointerInputModule, Behaviour)

const PointerEventData* PointerInputModule::GetPointerData(int pointerId) const {
    auto it = m_pointers.find(pointerId);
    return it == m_pointers.end() ? nullptr : &it->second;
}

bool PointerInputModule::IsPointerOverGameObject(int pointerId) const {
    const PointerEventData* data = GetPointerData(pointerId);
    return data != nullptr && data->pointerEnter.Get() != nullptr;
}

void PointerInputModule::ClearPointers() {
    m_pointers.clear();
    // Counted even when the map was already empty, so Process can tell that a handler called this.
    ++m_clears;
}

void PointerInputModule::Raycast(const EventSystem& es, PointerEventData& data) const {
    std::vector<RaycastResult> hits;
    es.RaycastAll(data.position, hits);
    // Only the first hit counts, so the order RaycastAll gives the list decides the target.
    // Without a hit, the result from the previous frame is wiped.
    data.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
}

// Each pointer is worked on as a copy and put back afterwards: a handler may clear every
// pointer (disabling this module) in the middle of it.
void PointerInputModule::Process(EventSystem& es) {
    ExecuteEvents::Execute<IUpdateSelectedHandler>(
        es.currentSelectedGameObject(), "OnUpdateSelected",
        [](IUpdateSelectedHandler& h) { h.OnUpdateSelected(); });
    // Raycasts see canvases where the screen and their cameras put them now.
    Canvas::UpdateRootCanvases();

    for (const Touch& touch : Input::touches()) {
        const bool released =
            touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        PointerEventData data;
        auto it = m_pointers.find(touch.fingerId);
        // A touch that starts now gets fresh state even if its finger id is still in the map, and
        // its delta stays zero.
        if (it == m_pointers.end() || touch.pressedThisFrame) {
            data.pointerId = touch.fingerId;
            data.position = touch.position;
        } else {
            data = it->second;
            data.delta = touch.position - data.position;
            data.position = touch.position;
        }
        // Taken before any event goes out. If the count differs afterwards, the copy is dropped,
        // since storing it would bring back a pointer that was just cleared.
        const int clears = m_clears;
        Raycast(es, data);
        ProcessPress(es, data, touch.pressedThisFrame, released, true);
        // For a released touch, ProcessPress has already ended the drag and sent the exits.
        if (!released) {
            HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.gameObject.Get());
            ProcessDrag(es, data);
        }
        if (released) {
            m_pointers.erase(touch.fingerId);
        } else if (clears == m_clears) {
            m_pointers[touch.fingerId] = std::move(data);
        }
    }

    if (!Input::mousePresent()) {
        return;
    }
    const glm::vec2 position = Input::mousePosition();
    RaycastResult over;
    for (int button = 0; button < 3; ++button) {
        // Buttons 0, 1 and 2 map to ids -1, -2 and -3.
        const int id = kMouseLeftId - button;
        PointerEventData data;
        if (auto it = m_pointers.find(id); it != m_pointers.end()) {
            data = it->second;
        } else {
            data.pointerId = id;
            data.position = position;
        }
        data.delta = position - data.position;
        data.position = position;
        data.button = static_cast<PointerButton>(button);
        // The left button must come first: its raycast is reused for the other two, which share
        // the same position.
        if (button == 0) {
            Raycast(es, data);
            over = data.pointerCurrentRaycast;
        } else {
            data.pointerCurrentRaycast = over;
        }
        const int clears = m_clears;
        ProcessPress(es, data, Input::GetMouseButtonDown(button), Input::GetMouseButtonUp(button),
                     false);
        // Hover is tracked in the left button's state alone, so the mouse does not send enter and
        // exit three times. Ask about mouse hover with kMouseLeftId.
        if (button == 0) {
            HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.gameObject.Get());
        }
        ProcessDrag(es, data);
        if (clears == m_clears) {
            m_pointers[id] = std::move(data);
        }
    }
}

void PointerInputModule::ProcessPress(EventSystem& es, PointerEventData& data, bool pressed,
                                      bool released, bool isTouch) {
    GameObject* over = data.pointerCurrentRaycast.gameObject.Get();
    if (pressed) {
        data.eligibleForClick = true;
        // With a zero delta, ProcessDrag does nothing in the frame of the press.
        data.delta = glm::vec2(0.0f);
        data.dragging = false;
        data.useDragThreshold = true;
        data.used = false;
        data.pressPosition = data.position;
        data.pointerPressRaycast = data.pointerCurrentRaycast;
        // A press elsewhere than the selection ends it.
        if (ExecuteEvents::GetEventHandler<ISelectHandler>(over) !=
            es.currentSelectedGameObject()) {
            es.SetSelectedGameObject(nullptr);
        }
        // A touch has no hover before it lands, so its enter events are sent here, ahead of the
        // down event.
        if (isTouch) {
            HandlePointerExitAndEnter(data, over);
        }
        GameObject* took = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
            over, "OnPointerDown", [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
        // An object that handles only clicks still has to become the pressed one, or the release
        // would have nothing to compare with.
        if (took == nullptr) {
            took = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        }
        const float now = Time::unscaledTime();
        // Must run before SetPress, which overwrites lastPress. The time is measured from the
        // previous press, not the first: presses of one object at 10.0, 10.2 and 10.6 seconds give
        // counts 1, 2 and 1.
        if (took != nullptr && took == data.lastPress.Get() &&
            now - data.clickTime < kMultiClickInterval) {
            ++data.clickCount;
        } else {
            data.clickCount = 1;
        }
        data.clickTime = now;
        SetPress(data, took);
        data.rawPointerPress = over;
        // This may be another object than the one that took the press; ProcessDrag handles that
        // case.
        data.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            data.pointerDrag.Get(), "OnInitializePotentialDrag",
            [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
    }
    if (released) {
        ExecuteEvents::Execute<IPointerUpHandler>(
            data.pointerPress.Get(), "OnPointerUp",
            [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
        // Looked up again at the release position, so letting go over something else gives no
        // click.
        GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        GameObject* press = data.pointerPress.Get();
        if (press != nullptr && press == clickHandler && data.eligibleForClick) {
            ExecuteEvents::Execute<IPointerClickHandler>(
                press, "OnPointerClick", [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
        } else if (data.pointerDrag.Get() != nullptr && data.dragging) {
            // Sent before the drag state is cleared, so a drop handler can still read pointerDrag
            // to learn what was dropped.
            ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, "OnDrop",
                                                          [&](IDropHandler& h) { h.OnDrop(data); });
        }
        data.eligibleForClick = false;
        // Only now, because the up and click handlers above may read pointerPress.
        SetPress(data, nullptr);
        data.rawPointerPress.Reset();
        if (data.pointerDrag.Get() != nullptr && data.dragging) {
            ExecuteEvents::Execute<IEndDragHandler>(data.pointerDrag.Get(), "OnEndDrag",
                                                    [&](IEndDragHandler& h) { h.OnEndDrag(data); });
        }
        data.dragging = false;
        data.pointerDrag.Reset();
        if (isTouch) {
            HandlePointerExitAndEnter(data, nullptr);
        }
    }
}

void PointerInputModule::ProcessDrag(const EventSystem& es, PointerEventData& data) {
    GameObject* drag = data.pointerDrag.Get();
    // A pointer held still sends no drag event, even in the middle of a drag.
    if (!data.IsPointerMoving() || drag == nullptr) {
        return;
    }
    if (!data.dragging) {
        const float threshold = static_cast<float>(es.pixelDragThreshold());
        const glm::vec2 moved = data.position - data.pressPosition;
        // Squared lengths save a square root: with a threshold of 10, a move of (6, 8) gives 36 +
        // 64 = 100 and just begins the drag.
        if (!data.useDragThreshold || glm::dot(moved, moved) >= threshold * threshold) {
            ExecuteEvents::Execute<IBeginDragHandler>(
                drag, "OnBeginDrag", [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
            // Set after OnBeginDrag, so that handler still sees dragging as false. The first
            // OnDrag follows in the same call.
            data.dragging = true;
        }
    }
    if (!data.dragging) {
        return;
    }
    // The drag takes over from the press. With pointerPress cleared, the later release cannot
    // click and goes on to the drop instead.
    if (data.pointerPress.Get() != data.pointerDrag.Get()) {
        ExecuteEvents::Execute<IPointerUpHandler>(
            data.pointerPress.Get(), "OnPointerUp",
            [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
        data.eligibleForClick = false;
        SetPress(data, nullptr);
        data.rawPointerPress.Reset();
    }
    ExecuteEvents::Execute<IDragHandler>(data.pointerDrag.Get(), "OnDrag",
                                         [&](IDragHandler& h) { h.OnDrag(data); });
}

void PointerInputModule::HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter) {
    GameObject* oldEnter = data.pointerEnter.Get();
    // Without an old object there is no node to climb from, as when it has been destroyed, so the
    // exits go by the hovered list.
    if (newEnter == nullptr || oldEnter == nullptr) {
        // Moved out first, so handlers that look at data.hovered cannot disturb the loop.
        const std::vector<Handle<GameObject>> hovered = std::move(data.hovered);
        data.hovered.clear();
        for (const Handle<GameObject>& h : hovered) {
            ExecuteEvents::Execute<IPointerExitHandler>(
                h.Get(), "OnPointerExit", [&](IPointerExitHandler& x) { x.OnPointerExit(data); });
        }
        if (newEnter == nullptr) {
            data.pointerEnter.Reset();
            return;
        }
        oldEnter = nullptr;
    }
    if (oldEnter == newEnter) {
        return;
    }
    // Ancestors shared by both objects get neither event: going from C in A/B/C to D in A/D sends
    // exit to C and B, then enter to D, and nothing to A.
    GameObject* commonRoot = FindCommonRoot(oldEnter, newEnter);
    if (oldEnter != nullptr) {
        for (Transform* t = oldEnter->transform(); t != nullptr; t = t->parent()) {
            if (commonRoot != nullptr && t == commonRoot->transform()) {
                break;
            }
            GameObject* go = t->gameObject();
            ExecuteEvents::Execute<IPointerExitHandler>(
                go, "OnPointerExit", [&](IPointerExitHandler& x) { x.OnPointerExit(data); });
            std::erase(data.hovered, Handle<GameObject>(go));
        }
    }
    // Set between the two loops: exit handlers still see the old object here, enter handlers the
    // new one.
    data.pointerEnter = newEnter;
    // Without a common root this climbs to the top of the tree.
    for (Transform* t = newEnter->transform(); t != nullptr && t->gameObject() != commonRoot;
         t = t->parent()) {
        GameObject* go = t->gameObject();
        ExecuteEvents::Execute<IPointerEnterHandler>(
            go, "OnPointerEnter", [&](IPointerEnterHandler& x) { x.OnPointerEnter(data); });
        data.hovered.push_back(go);
    }
}

}  // namespace engine
