#pragma once

#include <vector>

#include "engine/core/Handle.h"
#include "engine/render/Camera.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class RectTransform;

enum class RenderMode {
    /// Drawn over everything; world coordinates are screen pixels.
    ScreenSpaceOverlay = 0,
    /// Drawn by a camera on a plane planeDistance in front of it; without a camera it is
    /// placed as an overlay.
    ScreenSpaceCamera = 1,
};

/// A drawing root of the UI. A root canvas (no enabled canvas above it) drives its own
/// rectangle: it is the screen's size divided by scaleFactor, pivot centred, scaled by
/// scaleFactor so one canvas unit is scaleFactor pixels. As an overlay it sits at the
/// screen's centre with world coordinates in screen pixels; with a camera it faces the
/// camera planeDistance away, sized so that projecting any point of it with that camera
/// gives the screen pixel it was laid out at. Nested canvases are ordinary rectangles
/// that may override the sorting order.
class Canvas : public Behaviour {
    ENGINE_COMPONENT(Canvas)

public:
    RenderMode renderMode() const { return m_renderMode; }
    void SetRenderMode(RenderMode mode);
    Camera* worldCamera() const { return m_worldCamera.Get(); }
    void SetWorldCamera(Camera* camera);
    /// World units in front of the camera (camera mode). 100 by default.
    float planeDistance() const { return m_planeDistance; }
    void SetPlaneDistance(float distance);
    /// The order in effect: this canvas's own for a root or overriding canvas, otherwise
    /// the parent canvas's. Higher draws on top and is hit first.
    int sortingOrder() const;
    void SetSortingOrder(int order) { m_sortingOrder = order; }
    /// The sorting layer, inherited like the sorting order; drawn in rising number first.
    int sortingLayerID() const;
    void SetSortingLayerID(int id) { m_sortingLayerID = id; }
    bool overrideSorting() const { return m_overrideSorting; }
    void SetOverrideSorting(bool value) { m_overrideSorting = value; }
    /// Pixels per canvas unit, for root canvases (CanvasScaler sets it). Above 0.
    float scaleFactor() const;
    void SetScaleFactor(float factor);

    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    /// Among canvases of one sorting order the one enabled later draws on top.
    int renderOrder() const { return m_renderOrder; }
    /// The camera a camera-mode canvas is drawn by, or nullptr (overlay).
    Camera* drawingCamera() const;
    /// Enabled, active, and in camera mode within the camera's clip planes.
    bool isDrawn() const;

    /// Moves a root canvas's rectangle to the screen and camera as they are now.
    void UpdateRootPlacement();
    /// UpdateRootPlacement for every enabled root canvas.
    static void UpdateRootCanvases();
    /// The end-of-frame update (placements, layouts, graphics) now.
    static void ForceUpdateCanvases();
    /// The nearest enabled canvas on this node or above it, or nullptr.
    static Canvas* FindFor(const Transform* transform);
    /// Every enabled canvas, in the order they were enabled.
    static std::vector<Canvas*> EnabledCanvases();

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    RenderMode m_renderMode = RenderMode::ScreenSpaceOverlay;
    Handle<Camera> m_worldCamera;
    float m_planeDistance = 100.0f;
    int m_sortingOrder = 0;
    int m_sortingLayerID = 0;
    bool m_overrideSorting = false;
    float m_scaleFactor = 1.0f;
    int m_renderOrder = 0;
};

}  // namespace engine
