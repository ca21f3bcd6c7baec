#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Behaviour.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

class Camera;
class Canvas;

/// Lets the canvas on its object take pointer input: finds the graphics of that canvas
/// under a screen point. A graphic is hit when it is active and enabled, a raycast
/// target, faces the viewer (unless ignoreReversedGraphics is off), contains the point,
/// and no canvas group or raycast filter above it refuses (Graphic::Raycast). Graphics of
/// a nested canvas that has its own raycaster are left to that one. A camera-mode canvas
/// outside its camera's clip planes, or a point outside the camera's viewport, hits
/// nothing.
class GraphicRaycaster : public Behaviour {
    ENGINE_COMPONENT(GraphicRaycaster)

public:
    bool ignoreReversedGraphics() const { return m_ignoreReversedGraphics; }
    void SetIgnoreReversedGraphics(bool value) { m_ignoreReversedGraphics = value; }

    Canvas* canvas() const;
    /// The canvas's drawing camera, or nullptr for an overlay.
    Camera* eventCamera() const;
    /// Overlay canvases sort above camera canvases, by sorting order then render order.
    int sortOrderPriority() const;
    int renderOrderPriority() const;

    /// Appends the hits at the screen point, topmost first.
    void Raycast(glm::vec2 screenPoint, std::vector<RaycastResult>& results) const;

    /// Every active, enabled raycaster.
    static std::vector<GraphicRaycaster*> All();

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool m_ignoreReversedGraphics = true;
};

}  // namespace engine
