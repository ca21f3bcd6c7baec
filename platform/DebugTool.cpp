/*
 * Records the crash reporter's settings in the current client's DebugToolState, from which the two
 * getters read them back.
 */
#include "platform/DebugTool.h"

#include "engine/log/Log.h"

#include "platform/DebugToolState.h"

bool DebugTool::isCrashReport() {
    return DebugToolState::Current().s_isCrashReport;
}

const CrashReportConfig& DebugTool::crashReportConfig() {
    return DebugToolState::Current().s_crashReport;
}

void DebugTool::InitializerCrashReport(const std::string& channel, const std::string& appId) {
    DebugToolState& state = DebugToolState::Current();
    // s_initialized is set when file logging starts, so the crash reporter has to be set up before
    // DebugTool::Initializer.
    if (state.s_initialized) {
        engine::Log::Warning("Debug tool already initialized");
        return;
    }
    state.s_isCrashReport = true;
    // Starting from a fresh config means a repeated set-up clears the earlier user id, so
    // CrashReportSetUserID must come after it.
    state.s_crashReport = CrashReportConfig{};
    state.s_crashReport.appId = appId;
    state.s_crashReport.channel = channel;
    // The app id is a build setting: it stays out of the log.
    engine::Log::Info("Crash report set up, channel: {}", channel);
}

void DebugTool::CrashReportSetUserID(const std::string& userID) {
    DebugToolState& state = DebugToolState::Current();
    if (state.s_isCrashReport) {
        state.s_crashReport.userID = userID;
    }
}
