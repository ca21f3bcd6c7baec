/*
 * Reports a press or release from touches first and mouse buttons second. Both public checks hand
 * their own touch test and mouse test to Check, which also converts the position to UI units.
 */
#include "util/InputTool.h"

#include "engine/input/Input.h"

#include "util/ScreenTool.h"

namespace {

bool AnyMouseButton(bool (*test)(int)) {
    return test(0) || test(1) || test(2);
}

template <typename TouchTest>
bool Check(TouchTest touchTest, bool (*mouseTest)(int), glm::vec2& adjustTouchPos) {
    // The first matching touch wins, and the mouse is not asked once one is found.
    for (const engine::Touch& touch : engine::Input::touches()) {
        if (touchTest(touch)) {
            adjustTouchPos = ScreenTool::ToTopUguiCenterPosByPoint(touch.position);
            return true;
        }
    }
    if (AnyMouseButton(mouseTest)) {
        adjustTouchPos = ScreenTool::ToTopUguiCenterPosByPoint(engine::Input::mousePosition());
        return true;
    }
    // Written on failure too, so the caller never keeps a position from an earlier call.
    adjustTouchPos = glm::vec2(0.0f);
    return false;
}

}  // namespace

bool InputTool::CheckAnyTouchDown(glm::vec2& adjustTouchPos) {
    // pressedThisFrame also covers a tap that went down and up within one frame.
    return Check([](const engine::Touch& t) { return t.pressedThisFrame; },
                 &engine::Input::GetMouseButtonDown, adjustTouchPos);
}

bool InputTool::CheckAnyTouchUp(glm::vec2& adjustTouchPos) {
    return Check([](const engine::Touch& t) { return t.phase == engine::TouchPhase::Ended; },
                 &engine::Input::GetMouseButtonUp, adjustTouchPos);
}
