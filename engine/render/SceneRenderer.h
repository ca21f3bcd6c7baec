#pragma once

#include <functional>
#include <memory>

#include "engine/core/Object.h"

namespace engine {

class Camera;
class RenderTexture;

/// Draws what the client shows. Headless, nothing draws by itself each frame: a snapshot, a
/// script or a component asks, and the picture is made from the scene, cameras, materials
/// and canvases as they are at that moment (docs/renderer.md).
class SceneRenderer {
public:
    /// One camera: clears by its clear flags, runs its command buffers at their events,
    /// draws the renderers of its culling mask (opaque queues first, then the transparent
    /// ones back to front) and the camera-mode canvases it draws. Into its target texture,
    /// else into screen (which must be the screen's size).
    static void RenderCamera(Camera& camera, RenderTexture& screen);
    /// The whole screen: cleared to black, every enabled camera with a target texture, then
    /// the others, each set in rising depth order, then the overlay canvases by sorting order.
    static void RenderScreen(RenderTexture& screen);
    /// The client's screen picture, kept between renders; made (black) or resized to the
    /// screen's size when asked.
    static std::shared_ptr<RenderTexture> ScreenTexture();
    /// Work done each time RenderScreen draws, before the cameras (a shadow map their shading
    /// reads), in the order added; one entry per owner, set again to replace it.
    static void SetBeforeCameras(ObjectId owner, std::function<void()> work);
    static void RemoveBeforeCameras(ObjectId owner);
};

}  // namespace engine
