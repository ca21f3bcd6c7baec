/*
 * Keeps the settings in force for the current client and reads new ones from JSON. Load hands the
 * file's text to Parse, which starts from the defaults, overlays the members present and checks
 * the result. Neither puts anything in force: that takes a separate call to Set, after which
 * current() gives the new values.
 */
#include "startup/release/BuildSettings.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/StateStore.h"

namespace {

// Each client runs with the settings its host gave it; a tool with those of its thread.
struct SettingsInForce {
    BuildSettings settings;
};

BuildSettings& Current() {
    return engine::StateStore::Current().Get<SettingsInForce>().settings;
}

// Answers false so that a caller can report and fail in one return statement. A null error drops
// the reason.
bool Fail(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

// Two digits make one byte, so a text starting "0aff" gives 10 and 255 first. On failure the key
// may already be partly overwritten; Parse then discards the whole settings object.
bool ParseHexKey(const std::string& text, std::array<uint8_t, 16>& key) {
    if (text.size() != 32) {
        return false;
    }
    for (size_t i = 0; i < 16; ++i) {
        unsigned value = 0;
        const char* first = text.data() + i * 2;
        auto [ptr, ec] = std::from_chars(first, first + 2, value, 16);
        // from_chars stops at the first character that is not a digit and still reports success:
        // "4g" gives 4 with ptr one short, which only the pointer test catches.
        if (ec != std::errc() || ptr != first + 2) {
            return false;
        }
        key[i] = static_cast<uint8_t>(value);
    }
    return true;
}

}  // namespace

const BuildSettings& BuildSettings::current() {
    return Current();
}

void BuildSettings::Set(BuildSettings settings) {
    Current() = std::move(settings);
}

std::optional<BuildSettings> BuildSettings::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, "cannot read settings file " + path);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<BuildSettings> settings = Parse(text.str(), error);
    // Parse does not know the path, so it is put in front of the reason here.
    if (!settings && error != nullptr) {
        *error = path + ": " + *error;
    }
    return settings;
}

std::optional<BuildSettings> BuildSettings::Parse(const std::string& text, std::string* error) {
    // The false argument turns exceptions off; malformed text comes back as a discarded value
    // instead.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Fail(error, "settings must be a JSON object");
        return std::nullopt;
    }
    BuildSettings s;
    // An absent member counts as success and leaves out alone, which is how defaults survive.
    auto textMember = [&](const char* key, std::string& out) {
        if (!j.contains(key)) {
            return true;
        }
        if (!j[key].is_string()) {
            return Fail(error, std::string("\"") + key + "\" must be a string");
        }
        out = j[key].get<std::string>();
        return true;
    };
    std::string scriptKey;
    if (!textMember("resourceHost", s.resourceHost) || !textMember("scriptKey", scriptKey) ||
        !textMember("maintenanceSkipCode", s.maintenanceSkipCode) ||
        !textMember("crashReportAppId", s.crashReportAppId)) {
        return std::nullopt;
    }
    // Without the contains test, a file that leaves the key out would fail on the empty scriptKey
    // instead of keeping the default.
    if (j.contains("scriptKey") && !ParseHexKey(scriptKey, s.scriptKey)) {
        Fail(error, "\"scriptKey\" must be 32 hex digits");
        return std::nullopt;
    }
    const std::string& code = s.maintenanceSkipCode;
    if (code.empty() || code.size() > 6 ||
        code.find_first_not_of("123456789") != std::string::npos) {
        Fail(error, "\"maintenanceSkipCode\" must be 1 to 6 digits from 1 to 9");
        return std::nullopt;
    }
    if (s.resourceHost.empty()) {
        Fail(error, "\"resourceHost\" must not be empty");
        return std::nullopt;
    }
    if (j.contains("scramblerCorrected")) {
        const auto& v = j["scramblerCorrected"];
        // The range is tested on the 64-bit value before get<int> narrows it; otherwise 4294967303
        // could pass as 7.
        if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 1000000) {
            Fail(error, "\"scramblerCorrected\" must be an integer from 0 to 1000000");
            return std::nullopt;
        }
        s.scramblerCorrected = v.get<int>();
    }
    for (auto [key, out] : {std::pair{"fetchTimeoutSeconds", &s.fetchTimeoutSeconds},
                            std::pair{"bundleStallSeconds", &s.bundleStallSeconds}}) {
        if (!j.contains(key)) {
            continue;
        }
        const auto& v = j[key];
        if (!v.is_number() || !(v.get<double>() > 0.0) || v.get<double>() > 86400.0) {
            Fail(error,
                 std::string("\"") + key + "\" must be a number of seconds above 0, at most 86400");
            return std::nullopt;
        }
        *out = v.get<double>();
    }
    return s;
}
