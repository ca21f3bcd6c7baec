#pragma once

#include <string>
#include <vector>

namespace engine {

/// A named float property a clip drives: keys of (normalized time, value), sorted by time.
/// Between keys the value runs linearly; before the first and after the last it holds.
struct FloatCurve {
    struct Key {
        float time = 0.0f;
        float value = 0.0f;
    };
    std::string property;
    std::vector<Key> keys;

    /// The value at normalized time t (0 to 1); 0 without keys.
    float Evaluate(float t) const;
};

}  // namespace engine
