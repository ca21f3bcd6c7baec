#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Delegate.h"
#include "engine/log/Log.h"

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

/// Diagnostics: crash reporting and the log file. Static; the state is the current
/// client's. Main thread.
class DebugTool {
public:
    /// Called after each written entry: condition, stack trace, severity (secrets masked).
    using LogWritedCallback = engine::Delegate<void(
        const std::string& condition, const std::string& stackTrace, engine::LogType type)>;

    DebugTool() = delete;

    /// Sets up the crash reporter for channel under the build's crash-report app id, which
    /// the caller passes in (it is a build setting, kept out of this layer). Logs one
    /// information line naming the channel. Once file logging started it only warns.
    static void InitializerCrashReport(const std::string& channel, const std::string& appId);
    /// Gives the reporter the user id; does nothing before InitializerCrashReport.
    static void CrashReportSetUserID(const std::string& userID);

    /// Whether the crash reporter was set up.
    static bool isCrashReport();
    /// The set-up; meaningful only when isCrashReport().
    static const CrashReportConfig& crashReportConfig();

    /// Starts writing the engine log's entries up to severity logWriteLevel (exceptions
    /// always) to the hour's file under the persistent folder's "/Logs/". A second call
    /// only warns.
    static void Initializer(int32_t logWriteLevel);
    /// The tail of the current log file from a line start, at least maxLength characters
    /// (the whole file when maxLength is 0 or more than it holds); empty without a file.
    static std::string ReadCurrentLog(int32_t maxLength);

    static const std::string& logWritePath();
    static LogWritedCallback& logWritedCallback();
    /// Log files whose hour is more than this many hours old are removed whenever a new
    /// hour's file is started.
    static int32_t& logKeepHours();
    /// The wall clock the log files are named by (the system clock unless a tool sets one).
    static void SetClock(std::function<std::chrono::system_clock::time_point()> clock);
};
