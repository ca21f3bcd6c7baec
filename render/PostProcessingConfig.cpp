/*
 * Turns a JSON text into changes to a post-processing profile and two switches. Apply parses the
 * text once and opens a Group for each JSON group it knows; a Group holds a pointer into the
 * parsed root, so root has to outlive it. The groups share one string of skipped keys, which
 * becomes the message in *error. Values are written as the groups are worked through, so a bad key
 * does not undo the ones before it.
 */
#include "render/PostProcessingConfig.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "util/DictionaryReader.h"

namespace {

using Json = nlohmann::ordered_json;

// One group's reads: keys of the wrong kind are named in skipped and left alone.
class Group {
public:
    Group(const Json* root, const char* name, std::string& skipped)
        : m_dict(DictionaryReader::GetDict(root, name)), m_name(name), m_skipped(skipped) {}

    bool present() const { return m_dict != nullptr; }

    void Flag(const char* key, bool& value) {
        if (!DictionaryReader::HasKey(m_dict, key)) {
            return;
        }
        if (!m_dict->at(key).is_boolean()) {
            Skip(key);
            return;
        }
        value = DictionaryReader::GetBool(m_dict, key);
    }

    void Number(const char* key, float& value) {
        if (!DictionaryReader::HasKey(m_dict, key)) {
            return;
        }
        // Tested after the conversion to float: a JSON number such as 1e39 is beyond a float's
        // range (about 3.4e38), and an infinity or NaN must not reach the settings.
        const float read = DictionaryReader::GetFloat(m_dict, key);
        if (!m_dict->at(key).is_number() || !std::isfinite(read)) {
            Skip(key);
            return;
        }
        value = read;
    }

    void Numbers(std::initializer_list<std::pair<const char*, float*>> keys) {
        for (const auto& [key, value] : keys) {
            Number(key, *value);
        }
    }

    // Starts from the model's own flag, so an absent or mistyped "enable" writes the same value
    // back.
    template <class Settings>
    void Enable(engine::PostProcessingModel<Settings>& model) {
        bool enabled = model.enabled();
        Flag("enable", enabled);
        model.SetEnabled(enabled);
    }

private:
    // Builds one comma-separated list, such as "bloom.radius, tonemapping.tint".
    void Skip(const char* key) {
        m_skipped += fmt::format("{}{}.{}", m_skipped.empty() ? "" : ", ", m_name, key);
    }

    const Json* m_dict;
    const char* m_name;
    std::string& m_skipped;
};

}  // namespace

bool PostProcessingConfig::Apply(std::string_view text, engine::PostProcessingProfile& profile,
                                 PostProcessingSwitches* switches, std::string* error) {
    // With exceptions off, malformed text yields a discarded value, which is not an object, so one
    // test catches both failures.
    const Json root = Json::parse(text, nullptr, false);
    if (!root.is_object()) {
        if (error != nullptr) {
            *error = root.is_discarded() ? "the text is not JSON" : "the JSON is not an object";
        }
        return false;
    }
    std::string skipped;
    // Takes the flags when the caller passes no switches, so those keys are still checked and
    // named.
    PostProcessingSwitches ignored;
    PostProcessingSwitches& flags = switches != nullptr ? *switches : ignored;
    Group(&root, "global", skipped).Flag("enable", flags.postProcessingEnable);
    Group(&root, "antialiasing", skipped).Enable(profile.antialiasing);
    if (Group bloom(&root, "bloom", skipped); bloom.present()) {
        bloom.Enable(profile.bloom);
        engine::BloomSettings s = profile.bloom.settings();
        bloom.Numbers({{"intensity", &s.intensity},
                       {"threshold", &s.threshold},
                       {"softKnee", &s.softKnee},
                       {"radius", &s.radius}});
        profile.bloom.SetSettings(s);
    }
    Group(&root, "hdr", skipped).Flag("enable", flags.hdrEnable);
    // This one group feeds two parts of the color grading settings: the neutral keys go to
    // tonemapping, the other six to basic.
    if (Group tone(&root, "tonemapping", skipped); tone.present()) {
        tone.Enable(profile.colorGrading);
        engine::ColorGradingSettings s = profile.colorGrading.settings();
        auto& t = s.tonemapping;
        auto& b = s.basic;
        tone.Numbers({{"neutralBlackIn", &t.neutralBlackIn},
                      {"neutralWhiteIn", &t.neutralWhiteIn},
                      {"neutralBlackOut", &t.neutralBlackOut},
                      {"neutralWhiteOut", &t.neutralWhiteOut},
                      {"neutralWhiteLevel", &t.neutralWhiteLevel},
                      {"neutralWhiteClip", &t.neutralWhiteClip},
                      {"postExposure", &b.postExposure},
                      {"temperature", &b.temperature},
                      {"tint", &b.tint},
                      {"hueShift", &b.hueShift},
                      {"saturation", &b.saturation},
                      {"contrast", &b.contrast}});
        profile.colorGrading.SetSettings(s);
    }
    // Written on success too, so an empty *error tells the caller that no key was skipped.
    if (error != nullptr) {
        *error =
            skipped.empty() ? std::string() : "not of their kind, left as they were: " + skipped;
    }
    return true;
}
