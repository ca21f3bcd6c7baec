/*
 * Turns input fed at any moment into one fixed picture per frame. Feeding calls only append events
 * to a queue in the current client's state; BeginFrame wipes the previous frame's marks, then
 * replays the queue in call order, and the getters read the result. Touches pass through Apply,
 * while mouse, key and text events are handled in the loop itself. Whatever is fed after
 * BeginFrame stays unseen until the next one.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>
#include <variant>

#include "engine/core/StateStore.h"

namespace engine {
namespace {

struct TouchEvent {
    enum Kind { Begin, Move, End, Cancel } kind;
    int fingerId;
    glm::vec2 position;
};
struct MouseMove {
    glm::vec2 position;
};
struct MouseButton {
    int button;
    bool down;
};
struct KeyEvent {
    KeyCode key;
    bool down;
};
struct TextEvent {
    std::string text;
};
using Event = std::variant<TouchEvent, MouseMove, MouseButton, KeyEvent, TextEvent>;

// Everything but queue changes only in BeginFrame and the Apply calls it makes, which keeps reads
// steady within a frame.
struct InputState {
    std::vector<Event> queue;
    std::vector<Touch> touches;
    bool mousePresent = false;
    glm::vec2 mousePosition{0.0f};
    std::array<bool, 3> buttons{};
    // Edges, not states: set when a button changes during the current batch and cleared at the
    // next BeginFrame.
    std::array<bool, 3> buttonsDown{};
    std::array<bool, 3> buttonsUp{};
    std::unordered_set<int> keys;
    std::unordered_set<int> keysDown;
    std::unordered_set<int> keysUp;
    std::string text;
};

// Looked up on every call because the current store depends on the thread and the running client.
InputState& S() {
    return StateStore::Current().Get<InputState>();
}

bool ValidButton(int button) {
    return button >= 0 && button < 3;
}

// Also finds a touch that has already ended this frame, so callers that need a live one test
// IsDown. The pointer is into the vector and must not be kept once touches are added or erased.
Touch* FindTouch(int fingerId) {
    for (Touch& t : S().touches) {
        if (t.fingerId == fingerId) {
            return &t;
        }
    }
    return nullptr;
}

bool IsDown(const Touch& t) {
    return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
}

void Apply(const TouchEvent& e) {
    Touch* t = FindTouch(e.fingerId);
    switch (e.kind) {
        case TouchEvent::Begin:
            if (t == nullptr) {
                S().touches.push_back(
                    {e.fingerId, e.position, {0.0f, 0.0f}, TouchPhase::Began, true});
            }
            break;
        case TouchEvent::Move:
            if (t != nullptr && IsDown(*t)) {
                // Adds up, since several moves can arrive in one batch: 10 to 13 to 18 gives a
                // delta of 8.
                t->deltaPosition += e.position - t->position;
                t->position = e.position;
                // A press that moves within its first frame still reports Began, or readers would
                // miss the press.
                if (t->phase != TouchPhase::Began) {
                    t->phase = TouchPhase::Moved;
                }
            }
            break;
        case TouchEvent::End:
        case TouchEvent::Cancel:
            if (t != nullptr && IsDown(*t)) {
                // The touch stays listed at its last position, so readers see the end for one
                // whole frame.
                t->phase = e.kind == TouchEvent::End ? TouchPhase::Ended : TouchPhase::Canceled;
            }
            break;
    }
}

}  // namespace

int Input::touchCount() {
    return static_cast<int>(S().touches.size());
}

// Returns a copy; the default touch for a bad index has phase Began, so the phase does not reveal
// a miss.
Touch Input::GetTouch(int index) {
    if (index < 0 || index >= touchCount()) {
        return {};
    }
    return S().touches[static_cast<size_t>(index)];
}

const std::vector<Touch>& Input::touches() {
    return S().touches;
}

bool Input::mousePresent() {
    return S().mousePresent;
}

glm::vec2 Input::mousePosition() {
    return S().mousePosition;
}

bool Input::GetMouseButton(int button) {
    return ValidButton(button) && S().buttons[static_cast<size_t>(button)];
}

bool Input::GetMouseButtonDown(int button) {
    return ValidButton(button) && S().buttonsDown[static_cast<size_t>(button)];
}

bool Input::GetMouseButtonUp(int button) {
    return ValidButton(button) && S().buttonsUp[static_cast<size_t>(button)];
}

bool Input::GetKey(KeyCode key) {
    return S().keys.count(static_cast<int>(key)) != 0;
}

bool Input::GetKeyDown(KeyCode key) {
    return S().keysDown.count(static_cast<int>(key)) != 0;
}

bool Input::GetKeyUp(KeyCode key) {
    return S().keysUp.count(static_cast<int>(key)) != 0;
}

const std::string& Input::inputString() {
    return S().text;
}

void Input::TouchBegin(int fingerId, glm::vec2 position) {
    S().queue.emplace_back(TouchEvent{TouchEvent::Begin, fingerId, position});
}

void Input::TouchMove(int fingerId, glm::vec2 position) {
    S().queue.emplace_back(TouchEvent{TouchEvent::Move, fingerId, position});
}

void Input::TouchEnd(int fingerId) {
    S().queue.emplace_back(TouchEvent{TouchEvent::End, fingerId, {}});
}

void Input::TouchCancel(int fingerId) {
    S().queue.emplace_back(TouchEvent{TouchEvent::Cancel, fingerId, {}});
}

void Input::SetMousePosition(glm::vec2 position) {
    S().queue.emplace_back(MouseMove{position});
}

void Input::SetMouseButton(int button, bool down) {
    // Refused here because BeginFrame indexes the button arrays without a check.
    if (ValidButton(button)) {
        S().queue.emplace_back(MouseButton{button, down});
    }
}

void Input::SetKey(KeyCode key, bool down) {
    S().queue.emplace_back(KeyEvent{key, down});
}

void Input::TypeText(std::string utf8) {
    S().queue.emplace_back(TextEvent{std::move(utf8)});
}

void Input::BeginFrame() {
    InputState& s = S();
    // Ended touches go before the phases are reset; afterwards they would look Stationary and stay
    // listed.
    std::erase_if(s.touches, [](const Touch& t) { return !IsDown(t); });
    for (Touch& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.0f);
        t.pressedThisFrame = false;
    }
    s.buttonsDown.fill(false);
    s.buttonsUp.fill(false);
    s.keysDown.clear();
    s.keysUp.clear();
    s.text.clear();

    const std::vector<Event> queue = std::exchange(s.queue, {});
    for (const Event& event : queue) {
        if (const auto* touch = std::get_if<TouchEvent>(&event)) {
            Apply(*touch);
        } else if (const auto* move = std::get_if<MouseMove>(&event)) {
            s.mousePresent = true;
            s.mousePosition = move->position;
        } else if (const auto* button = std::get_if<MouseButton>(&event)) {
            s.mousePresent = true;
            const auto b = static_cast<size_t>(button->button);
            // Only a change counts, so a repeated press sets nothing. Press and release of a
            // raised button in one batch set both edges and leave it up.
            if (button->down && !s.buttons[b]) {
                s.buttonsDown[b] = true;
            } else if (!button->down && s.buttons[b]) {
                s.buttonsUp[b] = true;
            }
            s.buttons[b] = button->down;
        } else if (const auto* key = std::get_if<KeyEvent>(&event)) {
            const int k = static_cast<int>(key->key);
            // insert reports true only for a key not yet held, so key repeat does not raise
            // keysDown again.
            if (key->down && s.keys.insert(k).second) {
                s.keysDown.insert(k);
            } else if (!key->down && s.keys.erase(k) != 0) {
                s.keysUp.insert(k);
            }
        } else if (const auto* text = std::get_if<TextEvent>(&event)) {
            s.text += text->text;
        }
    }
}

}  // namespace engine
