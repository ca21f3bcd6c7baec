#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

/// One finger on the screen during the current frame. Positions are screen pixels from
/// the bottom-left corner.
struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    /// Movement since the previous frame.
    glm::vec2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
    /// The touch went down this frame; with phase Ended it also lifted within the frame.
    bool pressedThisFrame = false;
};

enum class KeyCode {
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Delete = 127,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
};

/// Touch, mouse and key input, frame by frame. Whatever feeds it (tests, the runner, a
/// phone's native side) calls the Touch*/SetMouse*/Key*/TypeText methods; those are queued
/// and take effect together at the start of the next frame (BeginFrame, from the frame
/// loop), so every component sees the same input for a whole frame. Each client has its own
/// (its runtime's state), so a new runtime starts with none. Main thread.
class Input {
public:
    Input() = delete;

    static int touchCount();
    /// The touch at index (0 to touchCount()-1); a default touch outside.
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();

    /// True once any mouse input was fed.
    static bool mousePresent();
    static glm::vec2 mousePosition();
    /// Buttons 0 (left), 1 (right), 2 (middle).
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    /// UTF-8 text typed this frame; '\b' stands for a backspace, '\n' for return.
    static const std::string& inputString();
    /// The device's acceleration in g along its axes (x right, y up, z out of the screen);
    /// a reading, so it applies at once. Zero until fed.
    static glm::vec3 acceleration();
    static void SetAcceleration(glm::vec3 value);

    // Feeding, applied at the next BeginFrame in call order.
    /// Ignored for a finger that is already down.
    static void TouchBegin(int fingerId, glm::vec2 position);
    /// Ignored for a finger that is not down.
    static void TouchMove(int fingerId, glm::vec2 position);
    static void TouchEnd(int fingerId);
    static void TouchCancel(int fingerId);
    static void SetMousePosition(glm::vec2 position);
    static void SetMouseButton(int button, bool down);
    static void SetKey(KeyCode key, bool down);
    static void TypeText(std::string utf8);

    /// The frame loop's call: last frame's ended touches go, the rest become stationary,
    /// the per-frame flags clear, then the queued input applies.
    static void BeginFrame();
};

}  // namespace engine
