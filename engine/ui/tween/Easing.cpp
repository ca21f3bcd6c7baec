/*
 * Computes the value of a numbered easing curve at a fraction t of the way from start to end.
 * Evaluate reduces the range to s (the start) and c (the signed distance), and the formulas scale
 * c by a shape and add s, so a falling range needs no special case. The bounce and elastic shapes
 * used by several curves sit in helpers above it. Most in-out curves double v and join two
 * half-height pieces at the midpoint. Nothing is kept between calls.
 */
#include "engine/ui/tween/Easing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Sets how far the back curves overshoot: with 1.70158 the peak of OutBack lies about 10% of c
// beyond the end, near v = 0.58.
constexpr float kBack = 1.70158f;

// Four arcs of one parabola. 7.5625 is 2.75 squared, so the first arc reaches c exactly at v = 1 /
// 2.75. Each later branch centres v on its own arc, and the added constant is that arc's lowest
// point as a share of c. For v = 0.5 the second branch gives v = -0.04545, and 7.5625 * v * v +
// 0.75 = 0.765625 of c.
float BounceOut(float s, float c, float v) {
    if (v < 1.0f / 2.75f) {
        return c * (7.5625f * v * v) + s;
    }
    if (v < 2.0f / 2.75f) {
        v -= 1.5f / 2.75f;
        return c * (7.5625f * v * v + 0.75f) + s;
    }
    if (v < 2.5f / 2.75f) {
        v -= 2.25f / 2.75f;
        return c * (7.5625f * v * v + 0.9375f) + s;
    }
    v -= 2.625f / 2.75f;
    return c * (7.5625f * v * v + 0.984375f) + s;
}

// BounceOut mirrored in both time and value. The inner call starts from 0 so that s is added only
// once; at v = 0 it returns c, which leaves s.
float BounceIn(float s, float c, float v) {
    return c - BounceOut(0.0f, c, 1.0f - v) + s;
}

// A sine whose amplitude grows as 2^(10v). Callers pass v - 1, so the amplitude rises from about
// 0.001 to 1. The quarter-period shift makes the sine -1 at v = 0, which is why callers multiply
// by a negative c to land on the positive side.
float Elastic(float v, float period) {
    return std::pow(2.0f, 10.0f * v) * std::sin((v - period / 4.0f) * (2.0f * kPi) / period);
}

}  // namespace

float Easing::Evaluate(int method, float start, float end, float t) {
    const float s = start;
    const float c = end - start;
    float v = t;
    // Ease has int as its underlying type, so a number without an enumerator is still a valid
    // value; it matches no case and reaches the final return.
    switch (static_cast<Ease>(method)) {
        case Ease::InQuad:
            return c * v * v + s;
        case Ease::OutQuad:
            return -c * v * (v - 2.0f) + s;
        case Ease::InOutQuad:
            v *= 2.0f;
            if (v < 1.0f) {
                return c / 2.0f * v * v + s;
            }
            // The second half runs from 0 to 1 again and meets the first at c / 2. For t = 0.75, v
            // is 0.5 and the result is 0.875 of c above s.
            v -= 1.0f;
            return -c / 2.0f * (v * (v - 2.0f) - 1.0f) + s;
        case Ease::InCubic:
            return c * v * v * v + s;
        case Ease::OutCubic:
            v -= 1.0f;
            return c * (v * v * v + 1.0f) + s;
        case Ease::InOutCubic:
            v *= 2.0f;
            if (v < 1.0f) {
                return c / 2.0f * v * v * v + s;
            }
            // Here v runs from -1 to 0, so the cubic flattens out towards the end: t = 0.75 gives
            // v = -0.5 and (-0.125 + 2) / 2 = 0.9375 of c.
            v -= 2.0f;
            return c / 2.0f * (v * v * v + 2.0f) + s;
        case Ease::InQuart:
            return c * v * v * v * v + s;
        case Ease::OutQuart:
            v -= 1.0f;
            // The fourth power loses the sign of v, so this is subtracted from 1 where the cubic
            // and quintic forms add: t = 0.5 gives 1 - 0.0625 = 0.9375 of c.
            return -c * (v * v * v * v - 1.0f) + s;
        case Ease::InOutQuart:
            v *= 2.0f;
            if (v < 1.0f) {
                return c / 2.0f * v * v * v * v + s;
            }
            v -= 2.0f;
            return -c / 2.0f * (v * v * v * v - 2.0f) + s;
        case Ease::InQuint:
            return c * v * v * v * v * v + s;
        case Ease::OutQuint:
            v -= 1.0f;
            return c * (v * v * v * v * v + 1.0f) + s;
        case Ease::InOutQuint:
            v *= 2.0f;
            if (v < 1.0f) {
                return c / 2.0f * v * v * v * v * v + s;
            }
            v -= 2.0f;
            return c / 2.0f * (v * v * v * v * v + 2.0f) + s;
        case Ease::InSine:
            return -c * std::cos(v * kPi / 2.0f) + c + s;
        case Ease::OutSine:
            return c * std::sin(v * kPi / 2.0f) + s;
        case Ease::InOutSine:
            return -c / 2.0f * (std::cos(kPi * v) - 1.0f) + s;
        case Ease::InExpo:
            // The formula alone would give c / 1024 at v = 0, not 0, so the start is returned
            // outright; OutExpo has the same gap at its end.
            return v <= 0.0f ? s : c * std::pow(2.0f, 10.0f * (v - 1.0f)) + s;
        case Ease::OutExpo:
            return v >= 1.0f ? end : c * (1.0f - std::pow(2.0f, -10.0f * v)) + s;
        case Ease::InOutExpo:
            if (v <= 0.0f) {
                return s;
            }
            if (v >= 1.0f) {
                return end;
            }
            v *= 2.0f;
            if (v < 1.0f) {
                return c / 2.0f * std::pow(2.0f, 10.0f * (v - 1.0f)) + s;
            }
            v -= 1.0f;
            return c / 2.0f * (2.0f - std::pow(2.0f, -10.0f * v)) + s;
        case Ease::InCirc:
            // The max keeps the square root real when v passes 1: v = 1.1 would otherwise take the
            // root of -0.21 and give NaN.
            return -c * (std::sqrt(std::max(0.0f, 1.0f - v * v)) - 1.0f) + s;
        case Ease::OutCirc:
            v -= 1.0f;
            return c * std::sqrt(std::max(0.0f, 1.0f - v * v)) + s;
        case Ease::InOutCirc:
            v *= 2.0f;
            if (v < 1.0f) {
                return -c / 2.0f * (std::sqrt(std::max(0.0f, 1.0f - v * v)) - 1.0f) + s;
            }
            v -= 2.0f;
            return c / 2.0f * (std::sqrt(std::max(0.0f, 1.0f - v * v)) + 1.0f) + s;
        case Ease::Linear:
            return s + c * v;
        case Ease::Spring:
            // Past 1 the base of pow below would be negative, and a fractional exponent would then
            // give NaN.
            v = std::clamp(v, 0.0f, 1.0f);
            // The sine swing fades with (1 - v)^2.2 and the last factor falls to 1, so v = 1 gives
            // 1. Halfway, v = 0.5 already gives about 1.05, a small overshoot.
            v = (std::sin(v * kPi * (0.2f + 2.5f * v * v * v)) * std::pow(1.0f - v, 2.2f) + v) *
                (1.0f + 1.2f * (1.0f - v));
            return s + c * v;
        case Ease::InBounce:
            return BounceIn(s, c, v);
        case Ease::OutBounce:
            return BounceOut(s, c, v);
        case Ease::InOutBounce:
            if (v < 0.5f) {
                // Each half is a full bounce at double speed and half height, computed from 0 so
                // that the 0.5 does not scale s.
                return BounceIn(0.0f, c, v * 2.0f) * 0.5f + s;
            }
            return BounceOut(0.0f, c, v * 2.0f - 1.0f) * 0.5f + c * 0.5f + s;
        case Ease::InBack:
            // Negative until v = kBack / (kBack + 1), about 0.63, so the value first moves away
            // from end.
            return c * v * v * ((kBack + 1.0f) * v - kBack) + s;
        case Ease::OutBack:
            v -= 1.0f;
            return c * (v * v * ((kBack + 1.0f) * v + kBack) + 1.0f) + s;
        case Ease::InOutBack: {
            // Each half is only c / 2 high, so the constant is enlarged to keep the overshoot near
            // 10% of the full c.
            const float k = kBack * 1.525f;
            v *= 2.0f;
            if (v < 1.0f) {
                return c / 2.0f * (v * v * ((k + 1.0f) * v - k)) + s;
            }
            v -= 2.0f;
            return c / 2.0f * (v * v * ((k + 1.0f) * v + k) + 2.0f) + s;
        }
        case Ease::InElastic:
            if (v <= 0.0f) {
                return s;
            }
            if (v >= 1.0f) {
                return end;
            }
            return -c * Elastic(v - 1.0f, 0.3f) + s;
        case Ease::OutElastic:
            if (v <= 0.0f) {
                return s;
            }
            if (v >= 1.0f) {
                return end;
            }
            // 0.075 is a quarter of the 0.3 period: at v = 0 the sine is -1 and cancels c. At v =
            // 1 a trace of the wave would remain, hence the pinned end.
            return c * std::pow(2.0f, -10.0f * v) * std::sin((v - 0.075f) * (2.0f * kPi) / 0.3f) +
                   c + s;
        case Ease::InOutElastic:
            if (v <= 0.0f) {
                return s;
            }
            if (v >= 1.0f) {
                return end;
            }
            v *= 2.0f;
            if (v < 1.0f) {
                return -0.5f * c * Elastic(v - 1.0f, 0.45f) + s;
            }
            v -= 1.0f;
            // The same quarter-period shift for a period of 0.45. At the midpoint this gives -0.5c
            // + c, matching the 0.5c where the first half ends.
            return 0.5f * c * std::pow(2.0f, -10.0f * v) *
                       std::sin((v - 0.1125f) * (2.0f * kPi) / 0.45f) +
                   c + s;
        case Ease::Punch:
            if (v <= 0.0f || v >= 1.0f) {
                return s;
            }
            // No c is added after the wave, so it swings around s. The first peak, near v = 0.075,
            // is about 0.59 of c.
            return s + c * std::pow(2.0f, -10.0f * v) * std::sin(v * (2.0f * kPi) / 0.3f);
        case Ease::None:
            break;
    }
    return 0.0f;
}

}  // namespace engine
