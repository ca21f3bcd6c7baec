#pragma once

#include <map>

#include "engine/scene/Behaviour.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

class EventSystem;

/// Turns the input layer's touches and mouse into pointer events, one state per pointer
/// (each touch by finger id; the mouse's buttons as -1, -2, -3). Per pointer and frame:
/// raycast; a press sends down (or finds a click handler), remembers the drag handler
/// and tells it (initialize potential drag); moving past the event system's threshold
/// from the press point begins a drag, and every later move sends drag with the frame's
/// delta; when the dragged object is not the pressed one, the pressed one gets its up
/// then and can no longer be clicked. A release sends up, then click when the release is
/// over the object that took the press and it can still be clicked (so an object that
/// takes both press and drag is clicked after dragging; its handler can look at
/// eventData.dragging), else drop to the object under the pointer when dragging; then end
/// drag. Enter
/// and exit follow the innermost object under the pointer: a touch while it is down, the
/// mouse always. Disabling the module drops every pointer's state without events.
class PointerInputModule : public Behaviour {
    ENGINE_COMPONENT(PointerInputModule)

public:
    /// One frame of input; the event system calls it.
    void Process(EventSystem& eventSystem);
    /// The pointer's state, or nullptr when it is not tracked.
    const PointerEventData* GetPointerData(int pointerId) const;
    bool IsPointerOverGameObject(int pointerId) const;
    void ClearPointers();

    static constexpr int kMouseLeftId = -1;
    static constexpr int kMouseRightId = -2;
    static constexpr int kMouseMiddleId = -3;
    /// Presses of one object closer than this (seconds) count as a repeated click.
    static constexpr float kMultiClickInterval = 0.3f;

protected:
    void OnDisable() override { ClearPointers(); }

private:
    void ProcessPress(EventSystem& es, PointerEventData& data, bool pressed, bool released,
                      bool isTouch);
    void ProcessDrag(const EventSystem& es, PointerEventData& data);
    void HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter);
    void Raycast(const EventSystem& es, PointerEventData& data) const;

    std::map<int, PointerEventData> m_pointers;
    int m_clears = 0;  // ClearPointers calls, to notice one made by a handler
};

}  // namespace engine
