#pragma once

#include <string>

/// What the crash reporter was set up with. There is no crash-report SDK in this host, so
/// the set-up is recorded here for whoever reports crashes (and for tests).
struct CrashReportConfig {
    /// Ten hex digits naming the application to the service; never logged.
    std::string appId;
    std::string channel;
    std::string userID;
    bool debugMode = false;
    /// Log entries from the error level up are reported.
    bool reportErrorLogs = true;
    /// The application is not quit after a crash.
    bool quitAfterCrash = false;
};

/// Diagnostics: crash reporting. Static; the set-up is the current client's. Main thread.
class DebugTool {
public:
    DebugTool() = delete;

    /// Sets up the crash reporter for channel under the build's crash-report app id, which
    /// the caller passes in (it is a build setting, kept out of this layer). Logs one
    /// information line naming the channel. A second call sets up again.
    static void InitializerCrashReport(const std::string& channel, const std::string& appId);
    /// Gives the reporter the user id; does nothing before InitializerCrashReport.
    static void CrashReportSetUserID(const std::string& userID);

    /// Whether the crash reporter was set up.
    static bool isCrashReport();
    /// The set-up; meaningful only when isCrashReport().
    static const CrashReportConfig& crashReportConfig();
};
