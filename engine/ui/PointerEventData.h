#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/scene/GameObject.h"

namespace engine {

class Camera;
class GraphicRaycaster;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

/// One hit of a pointer raycast.
struct RaycastResult {
    Handle<GameObject> gameObject;
    Handle<GraphicRaycaster> module;
    /// World units from the camera (0 for overlay canvases).
    float distance = 0.0f;
    /// Draw order within the canvas: higher is drawn later, on top.
    int depth = 0;
    int sortingOrder = 0;
    /// Place in the sorted list of one raycast.
    int index = 0;
    glm::vec3 worldPosition{0.0f};
    glm::vec3 worldNormal{0.0f};
    glm::vec2 screenPosition{0.0f};

    bool isValid() const { return gameObject.Get() != nullptr; }
    /// The raycaster's camera, or nullptr for overlays and when there is no hit.
    Camera* eventCamera() const;
};

/// The state of one pointer (the mouse's buttons, or one touch) and what it is over,
/// pressing and dragging. Positions are screen pixels from the bottom-left corner.
class PointerEventData {
public:
    /// Mouse buttons: -1 left, -2 right, -3 middle. Touches: their finger id (0 or more).
    int pointerId = 0;
    PointerButton button = PointerButton::Left;
    glm::vec2 position{0.0f};
    /// Movement since the previous frame.
    glm::vec2 delta{0.0f};
    glm::vec2 pressPosition{0.0f};

    /// The object the pointer entered last (the innermost hovered one).
    Handle<GameObject> pointerEnter;
    /// The object that took the press (a down or click handler), and the raw hit.
    Handle<GameObject> pointerPress;
    Handle<GameObject> rawPointerPress;
    Handle<GameObject> lastPress;
    /// The object being (or about to be) dragged.
    Handle<GameObject> pointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    /// Every object the pointer is inside of, innermost first.
    std::vector<Handle<GameObject>> hovered;

    bool eligibleForClick = false;
    bool dragging = false;
    /// A begin-drag handler may switch this off (sliders start dragging at once).
    bool useDragThreshold = true;
    int clickCount = 0;
    /// Unscaled seconds of the last press.
    float clickTime = 0.0f;
    /// Set by a handler that wants later handlers to leave the event alone.
    bool used = false;

    GameObject* enterObject() const { return pointerEnter.Get(); }
    GameObject* pressObject() const { return pointerPress.Get(); }
    GameObject* dragObject() const { return pointerDrag.Get(); }
    Camera* enterEventCamera() const { return pointerCurrentRaycast.eventCamera(); }
    Camera* pressEventCamera() const { return pointerPressRaycast.eventCamera(); }
    bool IsPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
    void Use() { used = true; }
};

}  // namespace engine
