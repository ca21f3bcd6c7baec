#include "engine/anim/AnimationClip.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/anim/AnimJson.h"

namespace engine {

AnimationClip::AnimationClip(std::string name, float length, bool loop,
                             std::vector<AnimationEvent> events)
    : Asset(std::move(name), AssetType::AnimationClip),
      m_length(std::max(0.0f, length)),
      m_loop(loop),
      m_events(std::move(events)) {
    std::stable_sort(
        m_events.begin(), m_events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
}

std::shared_ptr<AnimationClip> AnimationClip::Parse(std::string_view text, std::string name,
                                                    std::string* error) {
    using anim_json::Fail;
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return Fail<AnimationClip>(error, "clip '{}' is not a JSON object", name);
    }
    std::string why;
    float length = 0.0f;
    bool loop = false;
    if (!anim_json::Number(json, "length", 0.0, 1e6, true, length, why) ||
        !anim_json::Flag(json, "loop", loop, why)) {
        return Fail<AnimationClip>(error, "clip '{}': {}", name, why);
    }
    std::vector<AnimationEvent> events;
    if (json.contains("events")) {
        const auto& list = json["events"];
        if (!list.is_array()) {
            return Fail<AnimationClip>(error, "clip '{}': \"events\" is not a list", name);
        }
        for (const auto& item : list) {
            AnimationEvent e;
            if (!item.is_object() ||
                !anim_json::Number(item, "time", 0.0, 1.0, true, e.time, why) ||
                !anim_json::Text(item, "function", true, e.functionName, why) ||
                !anim_json::Text(item, "string", false, e.stringParameter, why) ||
                !anim_json::Number(item, "float", -1e30, 1e30, false, e.floatParameter, why)) {
                return Fail<AnimationClip>(error, "clip '{}': event {}: {}", name, events.size(),
                                           why.empty() ? "not an object" : why);
            }
            double intValue = 0.0;
            if (!anim_json::Number(item, "int", -2147483648.0, 2147483647.0, false, intValue,
                                   why)) {
                return Fail<AnimationClip>(error, "clip '{}': event {}: {}", name, events.size(),
                                           why);
            }
            e.intParameter = static_cast<int>(intValue);
            events.push_back(std::move(e));
        }
    }
    return std::make_shared<AnimationClip>(std::move(name), length, loop, std::move(events));
}

}  // namespace engine
