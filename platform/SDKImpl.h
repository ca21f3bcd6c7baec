#pragma once

#include <string>

/// The phone's native SDK as the host sees it. On Android the answers are the native
/// layer's; on any other platform (the desktop test build) they are the harmless defaults.
/// Main thread.
class SDKImpl {
public:
    SDKImpl() = delete;

    /// "Android_brask_qelm" on Android, "EditorTest" elsewhere.
    static std::string GetPlatformName();
    /// The operator channel the native layer reports; empty when it has none.
    static std::string GetChannelID();
};
