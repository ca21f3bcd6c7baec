#pragma once

#include <string>
#include <string_view>

/// The one shared, non-positional player of UI sounds ("se_ui_internal", kept across scene
/// loads, made on first use). Headless, playing a clip records it as the last one played.
class UISound {
public:
    static void PlayUISE(std::string_view clip);
    static const std::string& lastClip();
};
