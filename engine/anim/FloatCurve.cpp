/*
 * Evaluates a curve by finding the two keys around a time and blending their values.
 */
#include "engine/anim/FloatCurve.h"

#include <algorithm>

namespace engine {

float FloatCurve::Evaluate(float t) const {
    if (keys.empty()) {
        return 0.0f;
    }
    // Written as a negation so that a NaN time also ends here instead of reaching the search.
    if (!(t > keys.front().time)) {
        return keys.front().value;
    }
    if (t >= keys.back().time) {
        return keys.back().value;
    }
    // The time now lies strictly inside the key range, so `after` has a predecessor and is not
    // end().
    const auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                        [](float at, const Key& key) { return at < key.time; });
    const Key& b = *after;
    const Key& a = *(after - 1);
    const float span = b.time - a.time;
    return span > 0.0f ? a.value + (b.value - a.value) * ((t - a.time) / span) : b.value;
}

}  // namespace engine
