#pragma once

#include <glm/vec2.hpp>

namespace engine {

/// Fingers that scripts put on the screen: each finger's steps (press, move, release, hold)
/// are queued now and delivered one a frame, as a real finger's would arrive, through Input
/// at the start of each frame; every finger has its own queue, so two fingers move in the
/// same frames. What follows a delivered step (pointer events, drags, picks in the scene)
/// is whatever a real touch gets. Positions are screen pixels from the bottom-left corner.
/// A step that cannot follow the finger's queued steps (a press of a finger that will be
/// down, a move or release of one that will not, a negative finger id, a position that is
/// not a number) is refused with a warning and queues nothing. The queues are the client's
/// (its runtime's state). Main thread.
class SimulatedTouches {
public:
    SimulatedTouches() = delete;

    static bool Down(int fingerId, glm::vec2 position);
    static bool Move(int fingerId, glm::vec2 position);
    static bool Up(int fingerId);
    /// The finger stays as it is (down or up) for that many frames; 0 or less queues nothing.
    static bool Hold(int fingerId, int frames);
    /// Down, then up on the next frame.
    static bool Tap(int fingerId, glm::vec2 position);
    /// Down at from, then moves over `frames` frames (at least 1, at most an hour's at 30 a
    /// second) in even steps to `to`, then up on the frame after.
    static bool Drag(int fingerId, glm::vec2 from, glm::vec2 to, int frames);

    /// Frames of steps not yet delivered, all fingers (a hold counts its frames; at most the
    /// largest int).
    static int pending();
    /// Forgets every step not yet delivered; a finger left down is released on the next
    /// frame.
    static void Clear();

    /// The frame's steps into Input: the next step of every finger that has one, by finger
    /// id. The frame loop calls it just before Input::BeginFrame.
    static void Deliver();
};

}  // namespace engine
