/*
 * Turns the JSON text of an animator controller into an asset in which names have been resolved to
 * indices, hashes and clip pointers. Parse makes one Reader, which reads the parameters first and
 * then the layers. Within a layer the states come before the transitions, because a condition
 * looks up a parameter and a transition looks up a state that must already be in its list. The
 * first failure ends the parse: the reader's methods return false with a reason in `why`, outer
 * levels put their place in front of it, and Parse reports the joined message instead of returning
 * a controller.
 */
#include "engine/anim/AnimatorController.h"

#include <cmath>
#include <limits>

#include "engine/anim/AnimJson.h"
#include "engine/core/StringHash.h"

namespace engine {
namespace {

using Json = nlohmann::json;

// The list limits are tested against the JSON array's size before its elements are read.
// kMaxStates counts within one layer and kMaxConditions within one transition, whereas
// kMaxTransitions covers the whole controller.
constexpr size_t kMaxParameters = 256;
constexpr size_t kMaxLayers = 16;
constexpr size_t kMaxStates = 1024;
constexpr size_t kMaxTransitions = 4096;
constexpr size_t kMaxConditions = 64;

// Carries the parameters and the failure reason through one parse; `name` and `clips` are
// references, so it must not outlive Parse's arguments. `why` starts empty and a failure is final,
// so an empty `why` after a failed check is taken to mean that the item was not an object.
// Messages grow from the inside out, for example: controller 'C': layer "Base", state "Idle":
// transition to unknown state "Run".
struct Reader {
    const std::string& name;
    const AnimatorController::ClipLookup& clips;
    std::vector<AnimatorParameter> parameters;
    std::string why;

    // A controller without the list is accepted and has no parameters; a condition in it then
    // fails, as there is nothing for it to refer to.
    bool Parameters(const Json& json) {
        const auto it = json.find("parameters");
        if (it == json.end()) {
            return true;
        }
        if (!it->is_array() || it->size() > kMaxParameters) {
            why = fmt::format("\"parameters\" is not a list of at most {}", kMaxParameters);
            return false;
        }
        for (const Json& item : *it) {
            AnimatorParameter p;
            std::string type = "Int";
            if (!item.is_object() || !anim_json::Text(item, "name", true, p.name, why) ||
                !anim_json::Text(item, "type", false, type, why)) {
                // Earlier entries were all appended, so the list's size is the zero-based index of
                // the entry being read: a bad third entry is reported as parameter 2.
                why = fmt::format("parameter {}: {}", parameters.size(),
                                  why.empty() ? "not an object" : why);
                return false;
            }
            if (type == "Float") {
                p.type = AnimatorParameterType::Float;
            } else if (type == "Int") {
                p.type = AnimatorParameterType::Int;
            } else if (type == "Bool") {
                p.type = AnimatorParameterType::Bool;
            } else if (type == "Trigger") {
                p.type = AnimatorParameterType::Trigger;
            } else {
                why = fmt::format("parameter \"{}\": unknown type \"{}\"", p.name, type);
                return false;
            }
            const auto value = item.find("default");
            if (value != item.end()) {
                // A JSON boolean is stored as 1 or 0 whatever the declared type; other values must
                // pass the numeric check.
                if (value->is_boolean()) {
                    p.defaultValue = value->get<bool>() ? 1.0f : 0.0f;
                } else if (!anim_json::Number(item, "default", -1e30, 1e30, false, p.defaultValue,
                                              why)) {
                    why = fmt::format("parameter \"{}\": {}", p.name, why);
                    return false;
                }
            }
            p.nameHash = StringToHash(p.name);
            // Uniqueness is judged by hash rather than by text, because the finished controller
            // looks parameters up by hash and could only ever return the first of two equal ones.
            for (const AnimatorParameter& other : parameters) {
                if (other.nameHash == p.nameHash) {
                    why = fmt::format("parameter \"{}\" is listed twice", p.name);
                    return false;
                }
            }
            parameters.push_back(std::move(p));
        }
        return true;
    }

    // Matches the exact text, as conditions give names and not hashes. The index stays right in
    // the finished controller because the list is moved there without reordering.
    int FindParameter(const std::string& parameterName) const {
        for (size_t i = 0; i < parameters.size(); ++i) {
            if (parameters[i].name == parameterName) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    bool Condition(const Json& item, AnimatorCondition& c) {
        std::string parameterName;
        std::string mode = "Equals";
        if (!item.is_object() || !anim_json::Text(item, "parameter", true, parameterName, why) ||
            !anim_json::Text(item, "mode", false, mode, why)) {
            why = why.empty() ? "a condition is not an object" : why;
            return false;
        }
        c.parameter = FindParameter(parameterName);
        if (c.parameter < 0) {
            why = fmt::format("condition on unknown parameter \"{}\"", parameterName);
            return false;
        }
        static const std::pair<const char*, AnimatorConditionMode> kModes[] = {
            {"If", AnimatorConditionMode::If},
            {"IfNot", AnimatorConditionMode::IfNot},
            {"Greater", AnimatorConditionMode::Greater},
            {"Less", AnimatorConditionMode::Less},
            {"Equals", AnimatorConditionMode::Equals},
            {"NotEqual", AnimatorConditionMode::NotEqual},
        };
        // The mode field already holds a valid default, so it cannot show whether the text matched
        // an entry; this flag does.
        bool known = false;
        for (const auto& [text, value] : kModes) {
            if (mode == text) {
                c.mode = value;
                known = true;
            }
        }
        if (!known) {
            why = fmt::format("unknown condition mode \"{}\"", mode);
            return false;
        }
        // A text threshold stands for its name hash, so "index" can be compared with a
        // state's full path.
        const auto threshold = item.find("threshold");
        // Both threshold fields are filled whatever the parameter's type. A float has 24 bits of
        // precision, so a hash of 16777217 would turn into 16777216 there, while intThreshold
        // keeps it exact.
        if (threshold != item.end() && threshold->is_string()) {
            c.intThreshold = StringToHash(threshold->get<std::string>());
            c.threshold = static_cast<float>(c.intThreshold);
        } else {
            double value = 0.0;
            if (!anim_json::Number(item, "threshold", -1e30, 1e30, false, value, why)) {
                return false;
            }
            c.threshold = static_cast<float>(value);
            // Converting an out-of-range double to int32_t is undefined, and the accepted range
            // goes far beyond it, so the value is limited first. 3e9 gives 2147483647 and -3e9
            // gives -2147483648, while 2.7 is cut to 2.
            c.intThreshold = value >= -2147483648.0 && value <= 2147483647.0
                                 ? static_cast<int32_t>(value)
                                 : (value < 0 ? std::numeric_limits<int32_t>::min()
                                              : std::numeric_limits<int32_t>::max());
        }
        return true;
    }

    // Returns -1 when the name is absent. That is the wanted result when Layer checks a new state
    // for duplicates, and a failure when a default state or a destination is looked up.
    static int FindState(const AnimatorLayer& layer, const std::string& stateName) {
        for (size_t i = 0; i < layer.states.size(); ++i) {
            if (layer.states[i].name == stateName) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    bool Transition(const Json& item, const AnimatorLayer& layer, AnimatorTransition& t) {
        std::string to;
        if (!item.is_object() || !anim_json::Text(item, "to", true, to, why)) {
            why = why.empty() ? "a transition is not an object" : why;
            return false;
        }
        // Only the given layer is searched, so a transition cannot lead into another layer. The
        // stored index relies on the layer's states keeping their order.
        t.destination = FindState(layer, to);
        if (t.destination < 0) {
            why = fmt::format("transition to unknown state \"{}\"", to);
            return false;
        }
        if (!anim_json::Number(item, "duration", 0.0, 1e4, false, t.duration, why) ||
            !anim_json::Number(item, "offset", 0.0, 1.0, false, t.offset, why) ||
            !anim_json::Flag(item, "hasExitTime", t.hasExitTime, why) ||
            !anim_json::Number(item, "exitTime", 0.0, 1e6, false, t.exitTime, why) ||
            !anim_json::Flag(item, "canTransitionToSelf", t.canTransitionToSelf, why)) {
            return false;
        }
        const auto conditions = item.find("conditions");
        if (conditions != item.end()) {
            if (!conditions->is_array() || conditions->size() > kMaxConditions) {
                why = fmt::format("\"conditions\" is not a list of at most {}", kMaxConditions);
                return false;
            }
            for (const Json& c : *conditions) {
                AnimatorCondition condition;
                if (!Condition(c, condition)) {
                    return false;
                }
                t.conditions.push_back(condition);
            }
        }
        return true;
    }

    bool Transitions(const Json& list, const AnimatorLayer& layer,
                     std::vector<AnimatorTransition>& out, size_t& total) {
        if (!list.is_array()) {
            why = "transitions are not a list";
            return false;
        }
        for (const Json& item : list) {
            // `total` starts at zero in Parse and runs on through the state and any-state lists of
            // all layers. It is raised before the test, so the 4096th transition still passes and
            // the next one fails.
            if (++total > kMaxTransitions) {
                why = fmt::format("more than {} transitions", kMaxTransitions);
                return false;
            }
            AnimatorTransition t;
            if (!Transition(item, layer, t)) {
                return false;
            }
            out.push_back(std::move(t));
        }
        return true;
    }

    bool State(const Json& item, const std::string& layerName, AnimatorState& s) {
        std::string clipName;
        if (!item.is_object() || !anim_json::Text(item, "name", true, s.name, why) ||
            !anim_json::Text(item, "clip", false, clipName, why) ||
            !anim_json::Number(item, "speed", -1e4, 1e4, false, s.speed, why)) {
            why = why.empty() ? "a state is not an object" : why;
            return false;
        }
        if (s.name.empty()) {
            why = "a state has an empty name";
            return false;
        }
        if (!clipName.empty()) {
            // Calling an empty std::function would throw, so having no lookup is handled like an
            // unknown clip. A state that names no clip skips this block and keeps a null pointer,
            // which users of `clip` must allow for.
            s.clip = clips ? clips(clipName) : nullptr;
            if (s.clip == nullptr) {
                why = fmt::format("state \"{}\": no clip \"{}\"", s.name, clipName);
                return false;
            }
            // The clip's own flag has to be copied before "loop" is read below; in the other order
            // it would overwrite the state's explicit choice.
            s.loop = s.clip->isLooping();
        }
        if (!anim_json::Flag(item, "loop", s.loop, why)) {
            return false;
        }
        s.nameHash = StringToHash(s.name);
        // State "Idle" in layer "Base" is hashed as "Base.Idle", so equal state names in different
        // layers still have distinct paths.
        s.fullPathHash = StringToHash(layerName + "." + s.name);
        return true;
    }

    // Fills `layer` in two passes over the same JSON array, first the states and then their
    // transitions. `transitions` is the controller-wide count that is passed on to Transitions.
    bool Layer(const Json& item, AnimatorLayer& layer, size_t& transitions) {
        std::string defaultState;
        if (!item.is_object() || !anim_json::Text(item, "name", true, layer.name, why) ||
            !anim_json::Text(item, "defaultState", false, defaultState, why)) {
            why = why.empty() ? "a layer is not an object" : why;
            return false;
        }
        const auto states = item.find("states");
        if (states == item.end() || !states->is_array() || states->empty() ||
            states->size() > kMaxStates) {
            why = fmt::format("layer \"{}\": \"states\" is not a list of 1 to {}", layer.name,
                              kMaxStates);
            return false;
        }
        for (const Json& s : *states) {
            AnimatorState state;
            if (!State(s, layer.name, state)) {
                why = fmt::format("layer \"{}\": {}", layer.name, why);
                return false;
            }
            // Names must be unique within the layer, since transitions and the default state refer
            // to states by name and the search stops at the first match.
            if (FindState(layer, state.name) >= 0) {
                why = fmt::format("layer \"{}\": state \"{}\" is listed twice", layer.name,
                                  state.name);
                return false;
            }
            layer.states.push_back(std::move(state));
        }
        // Without a named default the first state is used; index 0 exists because an empty state
        // list was refused above.
        layer.defaultState = defaultState.empty() ? 0 : FindState(layer, defaultState);
        if (layer.defaultState < 0) {
            why =
                fmt::format("layer \"{}\": unknown default state \"{}\"", layer.name, defaultState);
            return false;
        }
        // Transitions second: they may name any state of the layer.
        for (size_t i = 0; i < states->size(); ++i) {
            // JSON entry i and layer.states[i] are the same state, as the first pass appended
            // exactly one state for each entry or failed. It also made sure that the entries are
            // objects. No states are added any more, so the reference to the transitions list
            // stays valid while it is filled.
            const auto list = (*states)[i].find("transitions");
            if (list != (*states)[i].end() &&
                !Transitions(*list, layer, layer.states[i].transitions, transitions)) {
                why = fmt::format("layer \"{}\", state \"{}\": {}", layer.name,
                                  layer.states[i].name, why);
                return false;
            }
        }
        // These belong to the layer and not to one state, but their destinations are resolved
        // against the same state list.
        const auto any = item.find("anyStateTransitions");
        if (any != item.end() &&
            !Transitions(*any, layer, layer.anyStateTransitions, transitions)) {
            why = fmt::format("layer \"{}\", any state: {}", layer.name, why);
            return false;
        }
        return true;
    }
};

}  // namespace

// Takes the lists as they are, without the checks made in Parse. Code that builds a controller
// directly must itself supply valid indices, unique parameter hashes and at least one layer, each
// with a state.
AnimatorController::AnimatorController(std::string name, std::vector<AnimatorParameter> parameters,
                                       std::vector<AnimatorLayer> layers)
    : Asset(std::move(name), AssetType::AnimatorController),
      m_parameters(std::move(parameters)),
      m_layers(std::move(layers)) {}

std::shared_ptr<AnimatorController> AnimatorController::Parse(std::string_view text,
                                                              std::string name,
                                                              const ClipLookup& clips,
                                                              std::string* error) {
    using anim_json::Fail;
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value and is reported like any other failure.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return Fail<AnimatorController>(error, "controller '{}' is not a JSON object", name);
    }
    Reader reader{name, clips, {}, {}};
    // Must run before the layers are read, because conditions are resolved against
    // reader.parameters.
    if (!reader.Parameters(json)) {
        return Fail<AnimatorController>(error, "controller '{}': {}", name, reader.why);
    }
    const auto layers = json.find("layers");
    if (layers == json.end() || !layers->is_array() || layers->empty() ||
        layers->size() > kMaxLayers) {
        return Fail<AnimatorController>(
            error, "controller '{}': \"layers\" is not a list of 1 to {}", name, kMaxLayers);
    }
    std::vector<AnimatorLayer> parsed;
    size_t transitions = 0;
    for (const Json& item : *layers) {
        AnimatorLayer layer;
        if (!reader.Layer(item, layer, transitions)) {
            return Fail<AnimatorController>(error, "controller '{}': {}", name, reader.why);
        }
        parsed.push_back(std::move(layer));
    }
    // `name` is moved only here, after its last use in an error message; the reader still refers
    // to it, so no reader method may be called after this point.
    return std::make_shared<AnimatorController>(std::move(name), std::move(reader.parameters),
                                                std::move(parsed));
}

// A linear search that returns the first match. Parse refuses equal hashes, so for a parsed
// controller that is the only match.
int AnimatorController::FindParameter(int32_t nameHash) const {
    for (size_t i = 0; i < m_parameters.size(); ++i) {
        if (m_parameters[i].nameHash == nameHash) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace engine
