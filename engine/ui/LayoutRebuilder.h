#pragma once

namespace engine {

class RectTransform;

/// Layout rebuilds. A change marks the topmost node of its layout (the highest ancestor
/// reached through enabled layout groups); marked roots are rebuilt at the end of the
/// frame (CanvasUpdateRegistry), parents before children. A rebuild runs four passes:
/// horizontal sizes (children before parents), horizontal placement (parents before
/// children; self-sizing controllers before groups on one node), then the same
/// vertically. Marks made while a layout rebuild runs are dropped: the rebuild already
/// covers them.
class LayoutRebuilder {
public:
    LayoutRebuilder() = delete;

    static void MarkLayoutForRebuild(RectTransform* rect);
    /// Rebuilds the layout of rect and everything below it now.
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
    /// The four passes over one layout root.
    static void Rebuild(RectTransform* root);
};

}  // namespace engine
