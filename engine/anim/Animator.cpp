/*
 * Runs the layers of a controller as state machines on normalized time. Update(dt) takes the
 * layers in order: EvaluateTransitions may start one transition, then Advance moves the times,
 * ApplyCurves delivers curve values and RaiseEvents calls listeners. The layers share one set of
 * parameter values, so a trigger consumed by one layer is already down for the next. Restart
 * rebuilds m_layers and m_values to match the controller's lists index by index, and much of the
 * indexing relies on that. Listeners may replace the controller in the middle of a step, so
 * references into m_layers must not be used after events are raised.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimatedFloatTarget.h"
#include "engine/archive/BundleAssets.h"
#include "engine/core/StringHash.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(Animator, Behaviour)

int32_t Animator::StringToHash(std::string_view name) {
    return engine::StringToHash(name);
}

// The name follows the controller, so WriteFields stores the one in use. Passing null clears the
// name as well, which leaves Awake nothing to look up.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    m_controller = std::move(controller);
    m_controllerName = m_controller != nullptr ? m_controller->name() : std::string();
    Restart();
}

// With no controller both lists stay empty, so layerCount() is 0 and the loops and range checks
// elsewhere fall through.
void Animator::Restart() {
    m_layers.clear();
    m_values.clear();
    if (m_controller == nullptr) {
        return;
    }
    for (const AnimatorLayer& layer : m_controller->layers()) {
        LayerState state;
        state.current = layer.defaultState;
        m_layers.push_back(state);
    }
    for (const AnimatorParameter& p : m_controller->parameters()) {
        Value v;
        v.f = p.defaultValue;
        // 2147483520 is the largest float below 2^31. Clamping to it keeps the cast defined, as
        // converting a larger float to int32_t is not.
        v.i = static_cast<int32_t>(std::clamp(p.defaultValue, -2147483520.0f, 2147483520.0f));
        m_values.push_back(v);
    }
}

void Animator::Awake() {
    // A controller set before waking wins over the template's name. If the lookup fails the name
    // is kept and the animator stays idle.
    if (m_controller == nullptr && !m_controllerName.empty()) {
        auto found =
            BundleAssets::Find<AnimatorController>(m_controllerName, AssetType::AnimatorController);
        if (found == nullptr) {
            Log::Warning("Animator on '{}': no animator controller '{}'", gameObject()->name(),
                         m_controllerName);
            return;
        }
        SetController(std::move(found));
    }
}

// Enabling again discards running states, fades and parameter values, including any set while the
// component was disabled.
void Animator::OnEnable() {
    ++m_enableCount;
    Restart();
}

// The per-frame entry point. Culling and the choice of clock apply only here; a direct call to
// Update(dt) ignores both. AnimatePhysics takes the same scaled frame time as Normal.
void Animator::Update() {
    if (m_cullingMode == AnimatorCullingMode::CullCompletely && m_offScreen) {
        return;
    }
    Update(m_updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime()
                                                            : Time::deltaTime());
}

// Only the controller's name is stored; Awake resolves it later. Present values serve as defaults
// for absent fields, and the clamps keep the casts inside the enums, so an updateMode of 7 becomes
// 2.
void Animator::ReadFields(const TemplateReader& reader) {
    Behaviour::ReadFields(reader);
    m_controllerName = reader.GetString("controller", m_controllerName);
    m_speed = reader.GetFloat("speed", m_speed);
    m_updateMode = static_cast<AnimatorUpdateMode>(
        std::clamp(reader.GetInt("updateMode", static_cast<int>(m_updateMode)), 0, 2));
    m_cullingMode = static_cast<AnimatorCullingMode>(
        std::clamp(reader.GetInt("cullingMode", static_cast<int>(m_cullingMode)), 0, 2));
}

void Animator::WriteFields(TemplateWriter& writer) const {
    Behaviour::WriteFields(writer);
    writer.SetString("controller", m_controllerName);
    writer.SetFloat("speed", m_speed);
    writer.SetInt("updateMode", static_cast<int>(m_updateMode));
    writer.SetInt("cullingMode", static_cast<int>(m_cullingMode));
}

// Returns null for a layer or index out of range, which also covers -1 for "no next state". The
// pointer leads into the controller's own list and is valid only while that controller lives.
const AnimatorState* Animator::StateOf(int layer, int index) const {
    if (m_controller == nullptr || layer < 0 || layer >= layerCount() || index < 0) {
        return nullptr;
    }
    const auto& states = m_controller->layers()[static_cast<size_t>(layer)].states;
    return static_cast<size_t>(index) < states.size() ? &states[static_cast<size_t>(index)]
                                                      : nullptr;
}

// Needs a controller and a valid layer. Callers get both by looping below layerCount(), which is 0
// without a controller. The first state matching by either hash wins.
int Animator::FindState(int layer, int32_t stateHash) const {
    const auto& states = m_controller->layers()[static_cast<size_t>(layer)].states;
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].fullPathHash == stateHash || states[i].nameHash == stateHash) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

AnimatorStateInfo Animator::Info(int layer, int index, float time) const {
    const AnimatorState* s = StateOf(layer, index);
    if (s == nullptr) {
        return {};
    }
    AnimatorStateInfo info;
    info.fullPathHash = s->fullPathHash;
    info.shortNameHash = s->nameHash;
    info.normalizedTime = time;
    // A state may have no clip and then reports length 0. Looping is taken from the state, not
    // from its clip.
    info.length = s->clip != nullptr ? s->clip->length() : 0.0f;
    info.speed = s->speed;
    info.loop = s->loop;
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) {
        return {};
    }
    const LayerState& l = m_layers[static_cast<size_t>(layer)];
    return Info(layer, l.current, l.time);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) {
        return {};
    }
    const LayerState& l = m_layers[static_cast<size_t>(layer)];
    return l.next < 0 ? AnimatorStateInfo{} : Info(layer, l.next, l.nextTime);
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < layerCount() && m_layers[static_cast<size_t>(layer)].next >= 0;
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
    if (!IsInTransition(layer)) {
        return {};
    }
    const LayerState& l = m_layers[static_cast<size_t>(layer)];
    AnimatorTransitionInfo info;
    info.duration = l.fadeDuration;
    // Capped at 1, and a fade without a duration counts as complete, which avoids dividing by
    // zero.
    info.normalizedTime =
        l.fadeDuration > 0.0f ? std::min(1.0f, l.fadeElapsed / l.fadeDuration) : 1.0f;
    info.destinationHash = StateOf(layer, l.next)->fullPathHash;
    return info;
}

bool Animator::HasState(int layer, int32_t stateHash) const {
    for (int i = 0; i < layerCount(); ++i) {
        if ((layer < 0 || layer == i) && FindState(i, stateHash) >= 0) {
            return true;
        }
    }
    return false;
}

// Lookup for the setters. It warns about an unknown hash, but stays silent when there is no
// controller at all.
Animator::Value* Animator::Parameter(int32_t nameHash, const char* operation) {
    const int index = m_controller != nullptr ? m_controller->FindParameter(nameHash) : -1;
    if (index < 0) {
        if (m_controller != nullptr) {
            Log::Warning("Animator.{}: parameter {} does not exist on '{}'", operation, nameHash,
                         gameObject()->name());
        }
        return nullptr;
    }
    // The controller's parameter index fits m_values because Restart adds one value per parameter
    // in the same order.
    return &m_values[static_cast<size_t>(index)];
}

// Lookup for the getters, without a warning; they answer zero or false for an unknown parameter.
const Animator::Value* Animator::FindValue(int32_t nameHash) const {
    const int index = m_controller != nullptr ? m_controller->FindParameter(nameHash) : -1;
    return index < 0 ? nullptr : &m_values[static_cast<size_t>(index)];
}

// The setters write both halves of a value, whatever type the parameter is declared as.
// SetInteger(16777217) keeps that number exactly in i, while f rounds to 16777216.
void Animator::SetInteger(int32_t nameHash, int value) {
    if (Value* p = Parameter(nameHash, "SetInteger")) {
        p->i = value;
        p->f = static_cast<float>(value);
    }
}

void Animator::SetFloat(int32_t nameHash, float value) {
    if (Value* p = Parameter(nameHash, "SetFloat")) {
        p->f = value;
        p->i = static_cast<int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
    }
}

void Animator::SetBool(int32_t nameHash, bool value) {
    if (Value* p = Parameter(nameHash, "SetBool")) {
        p->i = value ? 1 : 0;
        p->f = static_cast<float>(p->i);
    }
}

// A trigger is a bool that stays raised until a transition testing it starts or ResetTrigger
// lowers it.
void Animator::SetTrigger(int32_t nameHash) {
    SetBool(nameHash, true);
}

void Animator::ResetTrigger(int32_t nameHash) {
    SetBool(nameHash, false);
}

int Animator::GetInteger(int32_t nameHash) const {
    const Value* p = FindValue(nameHash);
    return p != nullptr ? p->i : 0;
}

float Animator::GetFloat(int32_t nameHash) const {
    const Value* p = FindValue(nameHash);
    return p != nullptr ? p->f : 0.0f;
}

bool Animator::GetBool(int32_t nameHash) const {
    const Value* p = FindValue(nameHash);
    return p != nullptr && p->i != 0;
}

void Animator::Play(int32_t stateHash, int layer, float normalizedTime) {
    CrossFade(stateHash, 0.0f, layer, normalizedTime);
}

// Acts on one layer only: the given one, or the first that has the state when layer is negative.
// Conditions are not tested and triggers are not consumed.
void Animator::CrossFade(int32_t stateHash, float seconds, int layer, float normalizedTime) {
    if (m_controller == nullptr) {
        return;
    }
    for (int i = 0; i < layerCount(); ++i) {
        if (layer >= 0 && layer != i) {
            continue;
        }
        const int state = FindState(i, stateHash);
        if (state < 0) {
            continue;
        }
        LayerState& l = m_layers[static_cast<size_t>(i)];
        // An infinite or NaN start time would spoil all later time sums, so it is replaced by the
        // state's beginning.
        const float start = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
        // The current state keeps playing during the fade, and a fade already under way loses its
        // target. Zero or negative seconds, and NaN, take the other branch and switch at once.
        if (seconds > 0.0f) {
            l.next = state;
            l.nextTime = start;
            l.fadeElapsed = 0.0f;
            l.fadeDuration = seconds;
        } else {
            l.current = state;
            l.time = start;
            l.next = -1;
        }
        return;
    }
    Log::Warning("Animator.Play: state {} does not exist on '{}'", stateHash, gameObject()->name());
}

bool Animator::Holds(const AnimatorTransition& t, const LayerState& layer,
                     bool fromAnyState) const {
    // Blocks an any-state transition whose destination is already playing or being faded into.
    // Otherwise a condition that stays true would restart the same state on each update.
    if (fromAnyState && !t.canTransitionToSelf &&
        (layer.current == t.destination || layer.next == t.destination)) {
        return false;
    }
    // The time is not wrapped, so a looping state at 1.3 has passed an exit time of 0.9 and
    // continues to satisfy it. For any-state transitions this is the time of the layer's current
    // state.
    if (t.hasExitTime && layer.time < t.exitTime) {
        return false;
    }
    if (t.conditions.empty() && !t.hasExitTime) {
        // Unity's rule too: a transition with neither never fires.
        return false;
    }
    const auto& parameters = m_controller->parameters();
    // All conditions must hold. With an exit time and no conditions the loop is skipped and the
    // transition fires on time alone.
    for (const AnimatorCondition& c : t.conditions) {
        const Value& v = m_values[static_cast<size_t>(c.parameter)];
        // Non-float parameters are compared as integers, so large values such as name hashes are
        // not rounded to a neighbouring float.
        const bool isFloat =
            parameters[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Float;
        bool holds = false;
        switch (c.mode) {
            case AnimatorConditionMode::If:
                holds = v.i != 0;
                break;
            case AnimatorConditionMode::IfNot:
                holds = v.i == 0;
                break;
            case AnimatorConditionMode::Greater:
                holds = isFloat ? v.f > c.threshold : v.i > c.intThreshold;
                break;
            case AnimatorConditionMode::Less:
                holds = isFloat ? v.f < c.threshold : v.i < c.intThreshold;
                break;
            case AnimatorConditionMode::Equals:
                holds = isFloat ? v.f == c.threshold : v.i == c.intThreshold;
                break;
            case AnimatorConditionMode::NotEqual:
                holds = isFloat ? v.f != c.threshold : v.i != c.intThreshold;
                break;
        }
        if (!holds) {
            return false;
        }
    }
    return true;
}

// Lowers i, the half that Holds and GetBool read for a trigger. Called only once a transition has
// been chosen, so triggers tested by a transition that failed stay raised.
void Animator::ConsumeTriggers(const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        if (m_controller->parameters()[static_cast<size_t>(c.parameter)].type ==
            AnimatorParameterType::Trigger) {
            m_values[static_cast<size_t>(c.parameter)].i = 0;
        }
    }
}

void Animator::StartTransition(LayerState& layer, const AnimatorTransition& t) {
    ConsumeTriggers(t);
    // Without a duration the switch is immediate, and next is reset to drop any fade that an
    // any-state transition interrupts.
    if (t.duration <= 0.0f) {
        layer.current = t.destination;
        layer.time = t.offset;
        layer.next = -1;
        return;
    }
    layer.next = t.destination;
    layer.nextTime = t.offset;
    layer.fadeElapsed = 0.0f;
    layer.fadeDuration = t.duration;
}

// Starts at most one transition per call. List order is priority, and any-state transitions come
// before the state's own, even during a cross-fade.
void Animator::EvaluateTransitions(int layerIndex) {
    LayerState& l = m_layers[static_cast<size_t>(layerIndex)];
    const AnimatorLayer& layer = m_controller->layers()[static_cast<size_t>(layerIndex)];
    for (const AnimatorTransition& t : layer.anyStateTransitions) {
        if (Holds(t, l, true)) {
            StartTransition(l, t);
            return;
        }
    }
    // A cross-fade under way is not interrupted by the source state's own transitions.
    if (l.next >= 0) {
        return;
    }
    for (const AnimatorTransition& t : layer.states[static_cast<size_t>(l.current)].transitions) {
        if (Holds(t, l, false)) {
            StartTransition(l, t);
            return;
        }
    }
}

// Raises the events in the span from (exclusive) to to (inclusive), so an event exactly at the end
// of one step is not raised again by the next. A step that stands still or runs backwards raises
// nothing.
void Animator::RaiseEvents(int layerIndex, int state, float from, float to) {
    // A listener may change the controller: keep this one alive while its events are read.
    const std::shared_ptr<const AnimatorController> controller = m_controller;
    const AnimatorState* s = StateOf(layerIndex, state);
    if (s == nullptr || s->clip == nullptr || s->clip->events().empty() || to <= from) {
        return;
    }
    // Each play of the clip is its own span: an event at t fires when the normalized time
    // passes k + t for a whole play k (the first play only when the state does not loop). A
    // huge step raises the events of its first 64 plays.
    const float firstPlay = std::max(0.0f, std::floor(from));
    // For a loop going from 0.9 to 1.2 the plays are 0 and 1, and an event at 0.1 is tested at 0.1
    // and 1.1; only 1.1 lies in the span. A one-shot already at 1.0 or later gets firstPlay 1
    // against lastPlay 0, so the loop does not run.
    const float lastPlay = s->loop ? std::min(std::floor(to), firstPlay + 63.0f) : 0.0f;
    for (float play = firstPlay; play <= lastPlay; play += 1.0f) {
        for (const AnimationEvent& e : s->clip->events()) {
            const float at = play + e.time;
            if (at > from && at <= to) {
                // A copy, because the clip's events are const and shared by whatever plays the
                // clip, while stateHash depends on the state playing it.
                AnimationEvent raised = e;
                raised.stateHash = s->fullPathHash;
                gameObject()->SendMessage(raised.functionName, raised);
                if (onEvent) {
                    onEvent(raised);
                }
            }
        }
    }
}

namespace {

// Where in its clip a state's normalized time falls: a loop starts over, a one-shot holds
// its end.
float ClipTime(const AnimatorState& state, float normalizedTime) {
    // Subtracting the floor also wraps negative times: 2.25 gives 0.25, and -0.25 gives -0.25 -
    // (-1) = 0.75. A loop at exactly 1.0 is back at 0.
    if (state.loop) {
        return normalizedTime - std::floor(normalizedTime);
    }
    return std::clamp(normalizedTime, 0.0f, 1.0f);
}

const FloatCurve* FindCurve(const AnimatorState* state, const std::string& property) {
    if (state == nullptr || state->clip == nullptr) {
        return nullptr;
    }
    for (const FloatCurve& curve : state->clip->curves()) {
        if (curve.property == property) {
            return &curve;
        }
    }
    return nullptr;
}

}  // namespace

// Runs after Advance has updated the layer, so on the step that completes a fade the destination
// is already current and its curves are delivered without blending.
void Animator::ApplyCurves(int layerIndex) {
    const LayerState& l = m_layers[static_cast<size_t>(layerIndex)];
    const AnimatorState* from = StateOf(layerIndex, l.current);
    const AnimatorState* to = l.next >= 0 ? StateOf(layerIndex, l.next) : nullptr;
    const auto curvesOf = [](const AnimatorState* s) {
        return s != nullptr && s->clip != nullptr && !s->clip->curves().empty();
    };
    // Leaves before the scan of components when neither state has curves.
    if (!curvesOf(from) && !curvesOf(to)) {
        return;
    }
    std::vector<AnimatedFloatTarget*> targets;
    for (const auto& component : gameObject()->components()) {
        if (auto* target = dynamic_cast<AnimatedFloatTarget*>(component.get())) {
            targets.push_back(target);
        }
    }
    if (targets.empty()) {
        return;
    }
    // Every target is offered every property. The result is ignored, so a target that does not
    // know the property does not stop the others.
    const auto deliver = [&targets](const std::string& property, float value) {
        for (AnimatedFloatTarget* target : targets) {
            target->SetAnimatedFloat(property, value);
        }
    };
    const float weight =
        to == nullptr
            ? 0.0f
            : (l.fadeDuration > 0.0f ? std::min(1.0f, l.fadeElapsed / l.fadeDuration) : 1.0f);
    if (curvesOf(from)) {
        const float at = ClipTime(*from, l.time);
        for (const FloatCurve& curve : from->clip->curves()) {
            float value = curve.Evaluate(at);
            // A property driven by both states is blended linearly: 2 in the source and 4 in the
            // destination at weight 0.25 give 2 + (4 - 2) * 0.25 = 2.5. One driven only by the
            // source keeps its full value.
            if (const FloatCurve* other = FindCurve(to, curve.property)) {
                value += (other->Evaluate(ClipTime(*to, l.nextTime)) - value) * weight;
            }
            deliver(curve.property, value);
        }
    }
    if (curvesOf(to)) {
        const float at = ClipTime(*to, l.nextTime);
        for (const FloatCurve& curve : to->clip->curves()) {
            // Shared properties were delivered blended above; sending them again here would
            // overwrite the blend. The rest arrive at full value from the start of the fade.
            if (FindCurve(from, curve.property) == nullptr) {
                deliver(curve.property, curve.Evaluate(at));
            }
        }
    }
}

void Animator::Advance(int layerIndex, float dt) {
    LayerState& l = m_layers[static_cast<size_t>(layerIndex)];
    // Converts seconds to normalized time: 0.1 s at state speed 1 in a clip of 2 s is 0.05. A
    // state with no clip or a zero length stands still.
    auto step = [&](int index) {
        const AnimatorState* s = StateOf(layerIndex, index);
        const float length = s->clip != nullptr ? s->clip->length() : 0.0f;
        return length > 0.0f ? dt * s->speed / length : 0.0f;
    };
    // The indices and times are copied because the end of a fade overwrites the layer's fields,
    // and listeners may rebuild m_layers, which would leave l dangling.
    const int current = l.current;
    const float from = l.time;
    l.time += step(current);
    const float to = l.time;
    const int next = l.next;
    const float nextFrom = l.nextTime;
    if (next >= 0) {
        l.nextTime += step(next);
        // The fade runs on dt, which includes the animator's speed but not the speed of either
        // state. At animator speed 2 a fade of 1 s takes 0.5 s.
        l.fadeElapsed += dt;
        // The destination becomes current with the time it reached during the fade, so its
        // playback does not jump.
        if (l.fadeElapsed >= l.fadeDuration) {
            l.current = l.next;
            l.time = l.nextTime;
            l.next = -1;
        }
    }
    // Computed from the saved index, since the layer may have dropped next just above. It gives
    // the destination's events the same span whether or not the fade ended in this step.
    const float nextTo = next >= 0 ? nextFrom + step(next) : nextFrom;
    ApplyCurves(layerIndex);
    // Events last: their listeners may change anything (an end event resets what the
    // curves drove).
    RaiseEvents(layerIndex, current, from, to);
    if (next >= 0 && layerIndex < layerCount()) {
        RaiseEvents(layerIndex, next, nextFrom, nextTo);
    }
}

// A NaN or infinite dt is refused, as it would stay in the accumulated times.
void Animator::Update(float dt) {
    if (m_controller == nullptr || !std::isfinite(dt)) {
        return;
    }
    const float scaled = dt * m_speed;
    for (int i = 0; i < layerCount(); ++i) {
        EvaluateTransitions(i);
        // Events may run scripts that change the controller.
        if (m_controller == nullptr || i >= layerCount()) {
            return;
        }
        // Transitions are evaluated even when no time passes, so Update(0) can act on changed
        // parameters. A zero or negative product of dt and speed moves no times and raises no
        // events.
        if (scaled > 0.0f) {
            Advance(i, scaled);
        }
    }
}

}  // namespace engine
