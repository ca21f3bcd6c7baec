#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Delegate.h"
#include "engine/scene/Behaviour.h"

namespace engine {

/// What happens to an animator whose renderers are off screen.
enum class AnimatorCullingMode : int {
    AlwaysAnimate = 0,
    /// The state machine runs; node transforms are not updated.
    CullUpdateTransforms = 1,
    /// Nothing runs.
    CullCompletely = 2,
};

/// Which frame time an animator advances by.
enum class AnimatorUpdateMode : int {
    Normal = 0,
    AnimatePhysics = 1,
    /// The unscaled frame time: it plays on while the game is paused or slowed.
    UnscaledTime = 2,
};

/// The state of one layer as the animator reports it.
struct AnimatorStateInfo {
    int32_t fullPathHash = 0;
    int32_t shortNameHash = 0;
    /// The integer part counts completed plays.
    float normalizedTime = 0.0f;
    /// Seconds of one play at speed 1.
    float length = 0.0f;
    float speed = 1.0f;
    bool loop = false;
};

struct AnimatorTransitionInfo {
    /// 0 to 1 through the cross-fade.
    float normalizedTime = 0.0f;
    /// Seconds.
    float duration = 0.0f;
    int32_t destinationHash = 0;
};

/// Plays an animator controller: per layer a current state with its normalized time, and
/// the cross-fade into the next one. Advances once a frame in Update by the frame time of
/// its update mode times speed(), or at once by Update(dt). After each step it samples the
/// clips' float curves at the states' normalized times (blended through a cross-fade) and
/// hands the values to the AnimatedFloatTarget components of its object; then it raises
/// the clips' events through SendMessage to its object and through onEvent. Main thread.
///
/// The controller comes from a template field "controller" (an asset name looked up with
/// BundleAssets when the animator wakes) or from SetController. Without one every query
/// answers zero and every command does nothing.
class Animator : public Behaviour {
    ENGINE_COMPONENT(Animator)

public:
    /// The engine's name hash (engine/core/StringHash.h).
    static int32_t StringToHash(std::string_view name);

    const std::shared_ptr<const AnimatorController>& controller() const { return m_controller; }
    /// Starts every layer in its default state with the parameters at their defaults.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    int layerCount() const { return static_cast<int>(m_layers.size()); }

    /// The current state of a layer (the source state while cross-fading); all zero for a
    /// layer that does not exist.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    /// The state being faded into; all zero when not in a transition.
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;
    /// Whether the layer (-1: any layer) has a state with this full path or short name hash.
    bool HasState(int layer, int32_t stateHash) const;

    /// Parameters by name hash; an unknown parameter is a warning and changes nothing.
    void SetInteger(int32_t nameHash, int value);
    void SetFloat(int32_t nameHash, float value);
    void SetBool(int32_t nameHash, bool value);
    void SetTrigger(int32_t nameHash);
    void ResetTrigger(int32_t nameHash);
    int GetInteger(int32_t nameHash) const;
    float GetFloat(int32_t nameHash) const;
    bool GetBool(int32_t nameHash) const;

    /// Enters the state now at normalizedTime, ending any cross-fade. layer -1: the first
    /// layer that has it. An unknown state is a warning.
    void Play(int32_t stateHash, int layer = -1, float normalizedTime = 0.0f);
    /// Fades into the state over `seconds`, the state starting at normalizedTime.
    void CrossFade(int32_t stateHash, float seconds, int layer = -1, float normalizedTime = 0.0f);
    /// Advances the state machine by dt seconds (times speed()) now.
    void Update(float dt);

    float speed() const { return m_speed; }
    void SetSpeed(float speed) { m_speed = speed; }
    AnimatorUpdateMode updateMode() const { return m_updateMode; }
    void SetUpdateMode(AnimatorUpdateMode mode) { m_updateMode = mode; }
    AnimatorCullingMode cullingMode() const { return m_cullingMode; }
    void SetCullingMode(AnimatorCullingMode mode) { m_cullingMode = mode; }
    /// Whether every renderer of the object is off screen; the renderer says so. Headless
    /// runs draw nothing, so nothing is culled unless told.
    bool isOffScreen() const { return m_offScreen; }
    void SetOffScreen(bool offScreen) { m_offScreen = offScreen; }

    /// Called for every event raised, after the object's message.
    Delegate<void(const AnimationEvent&)> onEvent;

    /// How many times OnEnable ran: each one restarts the controller.
    int enableCount() const { return m_enableCount; }

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    struct LayerState {
        int current = 0;
        float time = 0.0f;  // normalized
        int next = -1;      // -1: no cross-fade
        float nextTime = 0.0f;
        float fadeElapsed = 0.0f;
        float fadeDuration = 0.0f;
    };

    const AnimatorState* StateOf(int layer, int index) const;
    int FindState(int layer, int32_t stateHash) const;
    AnimatorStateInfo Info(int layer, int index, float time) const;
    bool Holds(const AnimatorTransition& t, const LayerState& layer, bool fromAnyState) const;
    void ConsumeTriggers(const AnimatorTransition& t);
    void StartTransition(LayerState& layer, const AnimatorTransition& t);
    void EvaluateTransitions(int layerIndex);
    void Advance(int layerIndex, float dt);
    void RaiseEvents(int layerIndex, int state, float from, float to);
    void ApplyCurves(int layerIndex);
    struct Value {
        float f = 0.0f;  // Float
        int32_t i = 0;   // Int, Bool, Trigger (exact: name hashes do not fit a float)
    };
    Value* Parameter(int32_t nameHash, const char* operation);
    const Value* FindValue(int32_t nameHash) const;
    void Restart();

    std::shared_ptr<const AnimatorController> m_controller;
    std::string m_controllerName;
    std::vector<LayerState> m_layers;
    std::vector<Value> m_values;  // one per controller parameter
    float m_speed = 1.0f;
    AnimatorUpdateMode m_updateMode = AnimatorUpdateMode::Normal;
    AnimatorCullingMode m_cullingMode = AnimatorCullingMode::AlwaysAnimate;
    bool m_offScreen = false;
    int m_enableCount = 0;
};

}  // namespace engine
