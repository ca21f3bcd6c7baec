#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/archive/Asset.h"

namespace engine {

enum class AnimatorParameterType : uint8_t { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    int32_t nameHash = 0;
    AnimatorParameterType type = AnimatorParameterType::Int;
    float defaultValue = 0.0f;  ///< Bool and Trigger: 0 or 1
};

enum class AnimatorConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    int parameter = 0;  ///< index into the controller's parameters
    AnimatorConditionMode mode = AnimatorConditionMode::Equals;
    float threshold = 0.0f;    ///< Float parameters
    int32_t intThreshold = 0;  ///< Int parameters (exact, for name hashes)
};

struct AnimatorTransition {
    int destination = 0;  ///< state index in the same layer
    std::vector<AnimatorCondition> conditions;
    /// Seconds of cross-fade.
    float duration = 0.0f;
    /// Normalized time the destination starts at.
    float offset = 0.0f;
    bool hasExitTime = false;
    float exitTime = 1.0f;
    /// Any-state transitions only: whether it may restart the state it leads to.
    bool canTransitionToSelf = false;
};

struct AnimatorState {
    std::string name;
    int32_t nameHash = 0;      ///< of the name alone
    int32_t fullPathHash = 0;  ///< of "<layer>.<name>"
    std::shared_ptr<const AnimationClip> clip;
    float speed = 1.0f;
    bool loop = false;  ///< the clip's flag unless the state says otherwise
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
    std::string name;
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;
};

/// An animator controller: parameters, and layers of states with their clips and
/// transitions. Stored in bundles as JSON that names its clips, which come from the same
/// bundle (docs/animation.md). Immutable once made; animators share it.
class AnimatorController : public Asset {
public:
    /// Finds a clip by asset name (nullptr when there is none).
    using ClipLookup = std::function<std::shared_ptr<const AnimationClip>(std::string_view)>;

    AnimatorController(std::string name, std::vector<AnimatorParameter> parameters,
                       std::vector<AnimatorLayer> layers);
    /// nullptr, with the reason in *error, for text that is not a controller, names a clip
    /// that clips cannot find, or refers to states or parameters it does not have.
    static std::shared_ptr<AnimatorController> Parse(std::string_view text, std::string name,
                                                     const ClipLookup& clips,
                                                     std::string* error = nullptr);

    const std::vector<AnimatorParameter>& parameters() const { return m_parameters; }
    /// At least one, each with at least one state.
    const std::vector<AnimatorLayer>& layers() const { return m_layers; }
    /// The parameter's index, or -1.
    int FindParameter(int32_t nameHash) const;

private:
    std::vector<AnimatorParameter> m_parameters;
    std::vector<AnimatorLayer> m_layers;
};

}  // namespace engine
