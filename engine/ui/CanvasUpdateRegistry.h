#pragma once

namespace engine {

class Graphic;
class RectTransform;

/// The end-of-frame UI update, run by the frame loop after LateUpdate: root canvases follow
/// the screen and their cameras, layout groups notice changed children, marked layouts are
/// rebuilt (parents first), then marked graphics rebuild their meshes. Queues hold handles,
/// so destroyed entries drop out. Layout marks made during a layout rebuild get further
/// passes of the same update (up to four); graphics marked while graphics rebuild wait
/// for the next update. The queues are the client's (its runtime's state).
/// Main thread.
class CanvasUpdateRegistry {
public:
    CanvasUpdateRegistry() = delete;

    static void QueueLayoutRebuild(RectTransform* layoutRoot);
    static void QueueGraphicRebuild(Graphic* graphic);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();

    /// The whole update; also what Canvas::ForceUpdateCanvases runs.
    static void PerformUpdate();
    /// One layout root at once, outside the queue.
    static void RebuildLayoutNow(RectTransform* layoutRoot);
};

}  // namespace engine
