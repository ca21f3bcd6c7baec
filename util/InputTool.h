#pragma once

#include <glm/glm.hpp>

/// Whether a touch (or a mouse button) went down or up in the current frame, and where.
/// Main thread.
class InputTool {
public:
    InputTool() = delete;

    /// The first touch that went down this frame, else the mouse when button 0, 1 or 2
    /// went down this frame. adjustTouchPos gets its UI position (origin at the screen
    /// centre, y up, UI units); (0, 0) when false.
    static bool CheckAnyTouchDown(glm::vec2& adjustTouchPos);
    /// The same for the first touch that lifted this frame (a cancelled touch is not a
    /// lift), else a mouse button released this frame.
    static bool CheckAnyTouchUp(glm::vec2& adjustTouchPos);
};
