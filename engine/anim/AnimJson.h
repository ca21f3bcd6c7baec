/*
 * Reads single fields out of a JSON object, checking each before use. A reader returns false after
 * filling `why`, and `out` changes only once the value has passed. Fail serves the step after
 * that, turning a reason into an error text and a null result.
 */
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

/// Field readers shared by the clip and controller parsers: each checks the field's kind
/// and range and says why not in `why`. A missing optional field leaves `out` as it is.
namespace engine::anim_json {

// T can't be deduced, so the caller names it; one return statement can then both set the error and
// give the null pointer. A null error skips the formatting.
template <class T, class... Args>
std::shared_ptr<T> Fail(std::string* error, fmt::format_string<Args...> format, Args&&... args) {
    if (error != nullptr) {
        *error = fmt::format(format, std::forward<Args>(args)...);
    }
    return nullptr;
}

inline bool Number(const nlohmann::json& obj, const char* key, double low, double high,
                   bool required, double& out, std::string& why) {
    const auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) {
            why = fmt::format("\"{}\" is missing", key);
        }
        // Absence is success for an optional field, so true alone doesn't show that `out` was
        // read.
        return !required;
    }
    if (!it->is_number()) {
        why = fmt::format("\"{}\" is not a number", key);
        return false;
    }
    const double value = it->get<double>();
    // Both limits are allowed: with 0 to 1, 1 is kept and 1.5 refused. NaN compares false with
    // either limit, so without the finite test it would pass.
    if (!std::isfinite(value) || value < low || value > high) {
        why = fmt::format("\"{}\" is {}, outside {} to {}", key, value, low, high);
        return false;
    }
    out = value;
    return true;
}

inline bool Number(const nlohmann::json& obj, const char* key, double low, double high,
                   bool required, float& out, std::string& why) {
    // Starts from the current `out`, so a missing optional field writes the same value back.
    double value = out;
    if (!Number(obj, key, low, high, required, value, why)) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

inline bool Flag(const nlohmann::json& obj, const char* key, bool& out, std::string& why) {
    const auto it = obj.find(key);
    if (it == obj.end()) {
        return true;
    }
    // Numbers such as 0 or 1 are refused, not converted.
    if (!it->is_boolean()) {
        why = fmt::format("\"{}\" is not true or false", key);
        return false;
    }
    out = it->get<bool>();
    return true;
}

inline bool Text(const nlohmann::json& obj, const char* key, bool required, std::string& out,
                 std::string& why) {
    const auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) {
            why = fmt::format("\"{}\" is missing", key);
        }
        return !required;
    }
    // Only the kind is checked: an empty text passes, even for a required field.
    if (!it->is_string()) {
        why = fmt::format("\"{}\" is not a text", key);
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace engine::anim_json
