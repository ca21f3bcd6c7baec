#pragma once

#include <vector>

namespace engine {

class Camera;
class Canvas;
class RenderTexture;
struct ViewContext;

/// Draws canvases: each root canvas (and each nested one that overrides the sorting) with
/// its graphics depth first, parents before children, later siblings over earlier ones, in
/// rising sorting order (then the later enabled on top). Graphics draw their last mesh,
/// coloured by their tint and the canvas groups' alpha, with their main texture, blended by
/// alpha, both faces.
class CanvasDrawer {
public:
    /// The camera-mode canvases the camera draws, on top of its scene and tested against
    /// its depth.
    static void DrawCameraCanvases(Camera& camera, const ViewContext& view);
    /// The camera-mode canvases the camera draws, in drawing order, for drawing them one by
    /// one between the scene's transparent renderers.
    static std::vector<Canvas*> CameraCanvases(const Camera& camera);
    static void DrawCameraCanvas(const Canvas& canvas, const ViewContext& view);
    /// The overlay canvases (and camera-mode ones without a camera) over the whole screen.
    static void DrawOverlayCanvases(RenderTexture& screen);
};

}  // namespace engine
