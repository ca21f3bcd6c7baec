/*
 * Builds a clip from JSON text, giving up on the whole clip at the first bad field. Parse checks
 * types and ranges while it fills plain vectors, with ReadCurve doing the same for one curve, and
 * hands them to the constructor, which puts events and keys in time order. Code that calls the
 * constructor directly gets the length clamp and the sorting but none of the range checks. The
 * finished clip has no setters, so the order made at construction holds for its lifetime.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/anim/AnimJson.h"

namespace engine {

// Zero is the first argument of std::max on purpose of order: 0 < NaN is false, so a NaN length
// becomes 0, as does a length of -2. Animator::Advance does not move a state whose clip length is
// 0.
AnimationClip::AnimationClip(std::string name, float length, bool loop,
                             std::vector<AnimationEvent> events, std::vector<FloatCurve> curves)
    : Asset(std::move(name), AssetType::AnimationClip),
      m_length(std::max(0.0f, length)),
      m_loop(loop),
      m_events(std::move(events)),
      m_curves(std::move(curves)) {
    // The sort is stable, so two events both at 0.5 keep the order they were given in, and
    // Animator::RaiseEvents walks them in that order.
    std::stable_sort(
        m_events.begin(), m_events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    for (FloatCurve& curve : m_curves) {
        std::stable_sort(
            curve.keys.begin(), curve.keys.end(),
            [](const FloatCurve::Key& a, const FloatCurve::Key& b) { return a.time < b.time; });
    }
}

namespace {

// A longer list is refused, not cut. Together the two limits allow a parsed clip at most 256 *
// 4096 = 1048576 keys.
constexpr size_t kMaxCurves = 256;
constexpr size_t kMaxKeys = 4096;

// [[time, value], ...] with times normalized (0 to 1).
bool ReadCurve(const nlohmann::json& item, FloatCurve& curve, std::string& why) {
    if (!item.is_object()) {
        why = "not an object";
        return false;
    }
    if (!anim_json::Text(item, "property", true, curve.property, why)) {
        return false;
    }
    if (curve.property.empty()) {
        why = "\"property\" is empty";
        return false;
    }
    const auto keys = item.find("keys");
    // An empty list is refused too, so a parsed curve has at least one key when it is evaluated.
    if (keys == item.end() || !keys->is_array() || keys->empty() || keys->size() > kMaxKeys) {
        why = fmt::format("\"keys\" is not a list of 1 to {} [time, value] pairs", kMaxKeys);
        return false;
    }
    for (const auto& key : *keys) {
        if (!key.is_array() || key.size() != 2 || !key[0].is_number() || !key[1].is_number()) {
            // Each accepted key is appended, so the size of the list is also the zero-based index
            // of the key being read.
            why = fmt::format("key {} is not a [time, value] pair", curve.keys.size());
            return false;
        }
        const double time = key[0].get<double>();
        const double value = key[1].get<double>();
        // The checks run on doubles, before narrowing. The bound of 1e30 lies well inside the
        // float range (about 3.4e38), so the casts below stay finite, and so does the difference
        // of two values in a cross-fade.
        if (!std::isfinite(time) || time < 0.0 || time > 1.0 || !std::isfinite(value) ||
            std::fabs(value) > 1e30) {
            why = fmt::format("key {}: time {} outside 0 to 1 or value {} out of range",
                              curve.keys.size(), time, value);
            return false;
        }
        curve.keys.push_back({static_cast<float>(time), static_cast<float>(value)});
    }
    return true;
}

}  // namespace

std::shared_ptr<AnimationClip> AnimationClip::Parse(std::string_view text, std::string name,
                                                    std::string* error) {
    using anim_json::Fail;
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    // The false passed to parse turns exceptions off; malformed text comes back as a discarded
    // value instead.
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
    // Both lists are optional. The json value is const, and its operator[] needs a key that
    // exists, so contains has to come first.
    if (json.contains("events")) {
        const auto& list = json["events"];
        if (!list.is_array()) {
            return Fail<AnimationClip>(error, "clip '{}': \"events\" is not a list", name);
        }
        for (const auto& item : list) {
            AnimationEvent e;
            // The object test leads the chain and writes no reason, so an empty reason below
            // stands for that case.
            if (!item.is_object() ||
                !anim_json::Number(item, "time", 0.0, 1.0, true, e.time, why) ||
                !anim_json::Text(item, "function", true, e.functionName, why) ||
                !anim_json::Text(item, "string", false, e.stringParameter, why) ||
                !anim_json::Number(item, "float", -1e30, 1e30, false, e.floatParameter, why)) {
                return Fail<AnimationClip>(error, "clip '{}': event {}: {}", name, events.size(),
                                           why.empty() ? "not an object" : why);
            }
            // Read through a double, which holds every 32-bit integer exactly; a float would turn
            // 16777217 into 16777216. The bounds are the limits of int, so the cast cannot
            // overflow.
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
    std::vector<FloatCurve> curves;
    if (json.contains("curves")) {
        const auto& list = json["curves"];
        if (!list.is_array() || list.size() > kMaxCurves) {
            return Fail<AnimationClip>(error, "clip '{}': \"curves\" is not a list of at most {}",
                                       name, kMaxCurves);
        }
        for (const auto& item : list) {
            FloatCurve curve;
            if (!ReadCurve(item, curve, why)) {
                return Fail<AnimationClip>(error, "clip '{}': curve {}: {}", name, curves.size(),
                                           why);
            }
            curves.push_back(std::move(curve));
        }
    }
    // The name is moved only here, since each error message above still needs it.
    return std::make_shared<AnimationClip>(std::move(name), length, loop, std::move(events),
                                           std::move(curves));
}

}  // namespace engine
