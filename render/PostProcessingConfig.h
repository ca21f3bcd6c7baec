#pragma once

#include <string>
#include <string_view>

#include "engine/render/PostProcessing.h"

/// The post-processing wrapper's own switches that a configuration sets.
struct PostProcessingSwitches {
    bool postProcessingEnable = true;
    bool hdrEnable = true;
};

/// Reads a post-processing configuration: a JSON object of groups, every group and key
/// optional (docs/renderer.md lists them). The built-in profile is written the same way.
class PostProcessingConfig {
public:
    PostProcessingConfig() = delete;

    /// Applies text to profile and, when given, switches: the groups in order, within a group
    /// only the keys present; each model's settings are read, changed and written back
    /// whole. Text that is not a JSON object changes nothing and gives false with the
    /// reason in *error. A key whose value is not of its kind (a number, a flag) is left
    /// as it was and named in *error, and the rest is applied (true).
    static bool Apply(std::string_view text, engine::PostProcessingProfile& profile,
                      PostProcessingSwitches* switches, std::string* error);
};
