#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

class PointerInputModule;

/// The UI's input hub: the selected object, pointer raycasts over every enabled raycaster,
/// and once a frame (its Update) the pointer input module on its own object. The most
/// recently enabled event system is the current one; only it processes input.
///
/// Raycast order: camera canvases of a deeper camera first; overlay canvases before
/// camera canvases, by sorting order, then the later-enabled canvas; then by the hit
/// canvas's sorting order; within one raycaster, the graphic drawn last (depth first,
/// parents before children, later siblings over earlier ones); then the nearer one.
class EventSystem : public Behaviour {
    ENGINE_COMPONENT(EventSystem)

public:
    static EventSystem* current();

    /// Pixels a press must move before a drag begins (10).
    int pixelDragThreshold() const { return m_pixelDragThreshold; }
    void SetPixelDragThreshold(int pixels) { m_pixelDragThreshold = pixels; }

    GameObject* currentSelectedGameObject() const { return m_selected.Get(); }
    /// Deselects the old object and selects the new one (nullptr: none). A call from
    /// inside a select or deselect handler is refused with an error line.
    void SetSelectedGameObject(GameObject* selected);

    /// Every hit at the screen point, topmost first.
    void RaycastAll(glm::vec2 screenPoint, std::vector<RaycastResult>& results) const;
    /// Whether that pointer (-1: the mouse) is over a UI object.
    bool IsPointerOverGameObject(int pointerId = -1) const;

    PointerInputModule* inputModule() const;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    Handle<GameObject> m_selected;
    int m_pixelDragThreshold = 10;
    bool m_selecting = false;
};

}  // namespace engine
