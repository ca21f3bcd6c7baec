#pragma once

#include <algorithm>

/// The pointer event that sets off a UI sound or a tween trigger.
enum class UITrigger {
    OnPointerEnter = 0,
    OnPointerDown = 1,
    OnPointerClick = 2,
    OnPointerUp = 3,
    OnPointerExit = 4,
    None = 5
};

/// A template's trigger number; out of range is None.
inline UITrigger TriggerFromInt(int value) {
    return value >= 0 && value <= 5 ? static_cast<UITrigger>(value) : UITrigger::None;
}

/// Which way a tween trigger plays its tweens: reverse, the other way from where each is
/// going, or forward.
enum class UITweenDirection { Reverse = -1, Toggle = 0, Forward = 1 };
