#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

/// The one shared, non-positional player of UI sounds ("se_ui_internal", kept across scene
/// loads, made on first use). Each play stops the one before it. Clips and the sound-effect
/// volume come from the client's audio service, which installs itself as the source; with
/// none installed a play finds no clip and nothing sounds. Main thread.
class UISound {
public:
    struct Source {
        /// The clip of a sound name, or nullptr.
        std::function<std::shared_ptr<engine::AudioClip>(std::string_view name)> clip;
        /// The sound-effect volume, 0 to 1.
        std::function<float()> volume;
    };
    /// The current client's source.
    static void SetSource(Source source);

    static void PlayUISE(std::string_view clip);
    /// The audio service's sound-effect volume; 0 without one.
    static float seVolume();
    static bool seEnable() { return seVolume() > 0.0f; }
    /// The shared player, or nullptr before the first play.
    static engine::AudioSource* player();
    static const std::string& lastClip();
};
