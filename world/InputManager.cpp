/*
 * Keeps two short histories of touches, one for presses and one for releases, and reads them
 * backwards as digits. Update pushes new events, Push drops the oldest record, and MatchPasswords
 * compares the newest taps with a code from its last digit up.
 */
#include "world/InputManager.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"

#include "util/InputTool.h"
#include "util/ScreenTool.h"

ENGINE_DEFINE_COMPONENT(InputManager, engine::Behaviour)

bool InputManager::MatchPasswordFromTouchDowns(int32_t pwd, int32_t frameGap) const {
    return MatchPasswords(lastTouchDowns, pwd, frameGap);
}

bool InputManager::MatchPasswordFromTouchUps(int32_t pwd, int32_t frameGap) const {
    return MatchPasswords(lastTouchUps, pwd, frameGap);
}

std::string InputManager::DumpTouchIndexs(const TouchRecords& container, std::string_view sep) {
    std::string text;
    for (size_t i = 0; i < container.size(); ++i) {
        text += fmt::format("{0}:num={1}, frame={2}{3}", i, GridDigit(container[i].pos),
                            container[i].frame, sep);
    }
    return text;
}

int InputManager::ConvertIndexX(float width, float x) {
    // For width 600 the borders are -100 and 100; each border value belongs to the column on its
    // right.
    if (x < -width / 6.0f) {
        return 1;
    }
    return x < width / 6.0f ? 2 : 3;
}

int InputManager::ConvertIndexY(float height, float y) {
    // The signs are reversed against the columns because y points up; a border value belongs to
    // the row below.
    if (y > height / 6.0f) {
        return 1;
    }
    return y > -height / 6.0f ? 2 : 3;
}

std::optional<glm::vec2> InputManager::GridDigitScreenPosition(int digit) {
    ENGINE_WARN_IF(digit < 1 || digit > 9, std::nullopt, "InputManager: no grid cell for digit {}",
                   digit);
    const int column = (digit - 1) % 3;
    const int row = (digit - 1) / 3;  // 0 is the top row
    const auto width = static_cast<float>(engine::Screen::width());
    const auto height = static_cast<float>(engine::Screen::height());
    // On a 1200 by 900 screen digit 6 has column 2 and row 1, giving x 1000 and y 450.
    return glm::vec2((static_cast<float>(column) + 0.5f) * width / 3.0f,
                     height - (static_cast<float>(row) + 0.5f) * height / 3.0f);
}

void InputManager::Update() {
    const int32_t frame = engine::Time::frameCount();
    glm::vec2 pos;
    if (InputTool::CheckAnyTouchDown(pos)) {
        Push(lastTouchDowns, frame, pos);
    }
    if (InputTool::CheckAnyTouchUp(pos)) {
        Push(lastTouchUps, frame, pos);
    }
}

bool InputManager::MatchPasswords(const TouchRecords& container, int32_t pwd, int32_t frameGap) {
    int32_t t = engine::Time::frameCount();
    for (auto it = container.rbegin(); it != container.rend(); ++it) {
        // An empty record must be refused by its frame: early in a run it could pass the gap test,
        // and its zero position reads as digit 5.
        if (it->frame <= 0 || t - it->frame > frameGap) {
            return false;
        }
        // A negative code's digits are negative, so it never matches.
        if (GridDigit(it->pos) != pwd % 10) {
            return false;
        }
        if (pwd > -10 && pwd < 10) {
            return true;
        }
        // For 258 the taps are checked as 8, 5, 2, and each gap is measured from the tap just
        // matched.
        pwd /= 10;
        t = it->frame;
    }
    return false;
}

int InputManager::GridDigit(const glm::vec2& pos) {
    const int column = ConvertIndexX(ScreenTool::scaleWidth(), pos.x);
    const int row = ConvertIndexY(ScreenTool::scaleHeight(), pos.y);
    return (row - 1) * 3 + column;
}

void InputManager::Push(TouchRecords& container, int32_t frame, const glm::vec2& pos) {
    std::shift_left(container.begin(), container.end(), 1);
    container.back() = {frame, pos};
}
