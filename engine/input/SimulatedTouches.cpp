/*
 * Plays scripted finger gestures into Input. The gesture calls check a request against where the
 * finger will be once its queue has run, then append steps through Push; Deliver, called once a
 * frame, takes the front step of each finger's queue and feeds it to Input. Two flags per finger
 * keep the planned and the delivered state apart. Fingers live in a map in the current client's
 * state and are dropped when idle.
 */
#include "engine/input/SimulatedTouches.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>

#include "engine/core/StateStore.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"

namespace engine {
namespace {

// A drag's moves are queued one by one: more than this many frames is a mistake, not a
// gesture (an hour at 30 frames a second).
constexpr int kMaxDragFrames = 108000;

struct Step {
    enum Kind { Down, Move, Up, Hold } kind;
    glm::vec2 position{0.0f};
    int frames = 1;  // Hold: frames still to wait
};

// The flags differ while steps wait: after a queued Down, downAfterSteps is true at once but
// downNow only after delivery. New presses, moves and releases are checked against the first;
// Clear uses the second.
struct Finger {
    std::deque<Step> steps;
    bool downAfterSteps = false;  // once every queued step is delivered
    bool downNow = false;         // as delivered so far
};

struct SimulatedTouchesState {
    std::map<int, Finger> fingers;
};

std::map<int, Finger>& Fingers() {
    return StateStore::Current().Get<SimulatedTouchesState>().fingers;
}

bool Finite(glm::vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The finger a new step of `what` goes to, or nullptr (warned) when the id cannot be one.
Finger* FingerFor(const char* what, int fingerId) {
    ENGINE_WARN_IF(fingerId < 0, nullptr, "SimulatedTouches.{}: finger {} is not a finger id", what,
                   fingerId);
    // Makes an entry for a new id, even if the caller then refuses the step; Deliver erases such
    // idle entries.
    return &Fingers()[fingerId];
}

// Tests the planned state, so a new press may be queued while the finger is still down, provided
// its release is queued too.
bool CanPress(const char* what, int fingerId, glm::vec2 position, Finger*& finger) {
    finger = FingerFor(what, fingerId);
    if (finger == nullptr) {
        return false;
    }
    ENGINE_WARN_IF(!Finite(position), false, "SimulatedTouches.{}: position ({}, {}) of finger {}",
                   what, position.x, position.y, fingerId);
    ENGINE_WARN_IF(finger->downAfterSteps, false, "SimulatedTouches.{}: finger {} is already down",
                   what, fingerId);
    return true;
}

Finger* DownFinger(const char* what, int fingerId) {
    Finger* finger = FingerFor(what, fingerId);
    if (finger == nullptr) {
        return nullptr;
    }
    ENGINE_WARN_IF(!finger->downAfterSteps, nullptr, "SimulatedTouches.{}: finger {} is not down",
                   what, fingerId);
    return finger;
}

void Push(Finger& finger, Step step) {
    if (step.kind == Step::Down) {
        finger.downAfterSteps = true;
    } else if (step.kind == Step::Up) {
        finger.downAfterSteps = false;
    }
    finger.steps.push_back(step);
}

}  // namespace

bool SimulatedTouches::Down(int fingerId, glm::vec2 position) {
    Finger* finger = nullptr;
    if (!CanPress("Down", fingerId, position, finger)) {
        return false;
    }
    Push(*finger, {Step::Down, position});
    return true;
}

bool SimulatedTouches::Move(int fingerId, glm::vec2 position) {
    Finger* finger = DownFinger("Move", fingerId);
    if (finger == nullptr) {
        return false;
    }
    ENGINE_WARN_IF(!Finite(position), false,
                   "SimulatedTouches.Move: position ({}, {}) of finger {}", position.x, position.y,
                   fingerId);
    Push(*finger, {Step::Move, position});
    return true;
}

bool SimulatedTouches::Up(int fingerId) {
    Finger* finger = DownFinger("Up", fingerId);
    if (finger == nullptr) {
        return false;
    }
    Push(*finger, {Step::Up});
    return true;
}

bool SimulatedTouches::Hold(int fingerId, int frames) {
    // Checks the id first, so a negative one warns whatever the frame count. The finger may be up:
    // the hold then delays its next press.
    Finger* finger = FingerFor("Hold", fingerId);
    if (finger == nullptr || frames <= 0) {
        return false;
    }
    Push(*finger, {Step::Hold, {}, frames});
    return true;
}

bool SimulatedTouches::Tap(int fingerId, glm::vec2 position) {
    Finger* finger = nullptr;
    if (!CanPress("Tap", fingerId, position, finger)) {
        return false;
    }
    Push(*finger, {Step::Down, position});
    Push(*finger, {Step::Up});
    return true;
}

bool SimulatedTouches::Drag(int fingerId, glm::vec2 from, glm::vec2 to, int frames) {
    Finger* finger = nullptr;
    if (!CanPress("Drag", fingerId, from, finger)) {
        return false;
    }
    // The checks come before the first Push, so a refused drag never leaves a finger half queued.
    ENGINE_WARN_IF(!Finite(to), false, "SimulatedTouches.Drag: position ({}, {}) of finger {}",
                   to.x, to.y, fingerId);
    ENGINE_WARN_IF(frames > kMaxDragFrames, false,
                   "SimulatedTouches.Drag: {} frames for finger {}, at most {}", frames, fingerId,
                   kMaxDragFrames);
    const int moves = std::max(1, frames);
    Push(*finger, {Step::Down, from});
    for (int k = 1; k <= moves; ++k) {
        // Starts at k = 1 because Down already covers from: x from 0 to 100 in 4 frames moves to
        // 25, 50, 75 and 100, six steps with the press and release.
        const float t = static_cast<float>(k) / static_cast<float>(moves);
        Push(*finger, {Step::Move, from + (to - from) * t});
    }
    Push(*finger, {Step::Up});
    return true;
}

int SimulatedTouches::pending() {
    // Holds of many frames add up past an int.
    int64_t n = 0;
    // Sums over fingers though they run side by side: two waiting taps on two fingers count 4 yet
    // take two frames.
    for (const auto& [id, finger] : Fingers()) {
        for (const Step& step : finger.steps) {
            n += step.kind == Step::Hold ? step.frames : 1;
        }
    }
    return static_cast<int>(std::min<int64_t>(n, std::numeric_limits<int>::max()));
}

void SimulatedTouches::Clear() {
    std::map<int, Finger>& fingers = Fingers();
    for (auto it = fingers.begin(); it != fingers.end();) {
        Finger& finger = it->second;
        finger.steps.clear();
        finger.downAfterSteps = false;
        // Input has been told of this press, so one Up must still go out or the touch would stay
        // down. With downAfterSteps already false, a new Down may queue behind it.
        if (finger.downNow) {
            finger.steps.push_back({Step::Up});
            ++it;
        } else {
            it = fingers.erase(it);
        }
    }
}

void SimulatedTouches::Deliver() {
    // Most frames of most clients have no simulated finger: nothing is made for them.
    auto* state = StateStore::Current().Find<SimulatedTouchesState>();
    if (state == nullptr) {
        return;
    }
    std::map<int, Finger>* fingers = &state->fingers;
    for (auto it = fingers->begin(); it != fingers->end();) {
        const int id = it->first;
        Finger& finger = it->second;
        if (!finger.steps.empty()) {
            Step& step = finger.steps.front();
            switch (step.kind) {
                case Step::Down:
                    Input::TouchBegin(id, step.position);
                    finger.downNow = true;
                    break;
                case Step::Move:
                    Input::TouchMove(id, step.position);
                    break;
                case Step::Up:
                    Input::TouchEnd(id);
                    finger.downNow = false;
                    break;
                case Step::Hold:
                    break;
            }
            // Other steps leave at once. A Hold of 3 counts 2, 1, 0 and leaves on the third call,
            // so the next step goes out on the fourth.
            if (step.kind != Step::Hold || --step.frames <= 0) {
                finger.steps.pop_front();
            }
        }
        // A finger that is down keeps its entry with an empty queue, as a later Move or Up needs
        // its downAfterSteps.
        it = finger.steps.empty() && !finger.downNow ? fingers->erase(it) : std::next(it);
    }
}

}  // namespace engine
