#pragma once

namespace engine {

/// Easing curves by number, the numbering the tween components and their users share.
enum class Ease : int {
    None = -1,
    InQuad = 0,
    OutQuad = 1,
    InOutQuad = 2,
    InCubic = 3,
    OutCubic = 4,
    InOutCubic = 5,
    InQuart = 6,
    OutQuart = 7,
    InOutQuart = 8,
    InQuint = 9,
    OutQuint = 10,
    InOutQuint = 11,
    InSine = 12,
    OutSine = 13,
    InOutSine = 14,
    InExpo = 15,
    OutExpo = 16,
    InOutExpo = 17,
    InCirc = 18,
    OutCirc = 19,
    InOutCirc = 20,
    Linear = 21,
    Spring = 22,
    InBounce = 23,
    OutBounce = 24,
    InOutBounce = 25,
    InBack = 26,
    OutBack = 27,
    InOutBack = 28,
    InElastic = 29,
    OutElastic = 30,
    InOutElastic = 31,
    Punch = 32,
};

/// Penner's easing equations: each maps a fraction t (0 to 1) onto start..end and gives
/// start at 0 and end at 1 (exponential and elastic curves are pinned there). Back and
/// elastic curves overshoot; spring overshoots and settles; punch is a decaying shake
/// around start of amplitude end − start, back at start at both ends. None and numbers
/// outside 0 to 32 give 0.
class Easing {
public:
    Easing() = delete;

    static float Evaluate(int method, float start, float end, float t);
    static float Evaluate(Ease ease, float start, float end, float t) {
        return Evaluate(static_cast<int>(ease), start, end, t);
    }
    /// From 0 to 1.
    static float Evaluate(Ease ease, float t) {
        return Evaluate(static_cast<int>(ease), 0.0f, 1.0f, t);
    }
};

}  // namespace engine
