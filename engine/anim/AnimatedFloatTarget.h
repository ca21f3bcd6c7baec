#pragma once

#include <string_view>

namespace engine {

/// A component whose fields an animator's clips drive by name (the clips' float curves).
/// The animator hands each sampled value to every such component on its object.
class AnimatedFloatTarget {
public:
    /// true when the property is one of this component's.
    virtual bool SetAnimatedFloat(std::string_view property, float value) = 0;

protected:
    ~AnimatedFloatTarget() = default;
};

}  // namespace engine
