#include "platform/DebugTool.h"

#include "engine/log/Log.h"

void DebugTool::InitializerCrashReport(const std::string& channel, const std::string& appId) {
    s_isCrashReport = true;
    s_crashReport = CrashReportConfig{};
    s_crashReport.appId = appId;
    s_crashReport.channel = channel;
    // The app id is a build setting: it stays out of the log.
    engine::Log::Info("Crash report set up, channel: {}", channel);
}

void DebugTool::CrashReportSetUserID(const std::string& userID) {
    if (s_isCrashReport) {
        s_crashReport.userID = userID;
    }
}

void DebugTool::ResetCrashReport() {
    s_isCrashReport = false;
    s_crashReport = CrashReportConfig{};
}
