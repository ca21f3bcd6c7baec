#include "platform/DebugTool.h"

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"

namespace {

struct CrashReportState {
    bool s_isCrashReport = false;
    CrashReportConfig s_crashReport;
};

CrashReportState& State() {
    return engine::StateStore::Current().Get<CrashReportState>();
}

}  // namespace

bool DebugTool::isCrashReport() {
    return State().s_isCrashReport;
}

const CrashReportConfig& DebugTool::crashReportConfig() {
    return State().s_crashReport;
}

void DebugTool::InitializerCrashReport(const std::string& channel, const std::string& appId) {
    CrashReportState& state = State();
    state.s_isCrashReport = true;
    state.s_crashReport = CrashReportConfig{};
    state.s_crashReport.appId = appId;
    state.s_crashReport.channel = channel;
    // The app id is a build setting: it stays out of the log.
    engine::Log::Info("Crash report set up, channel: {}", channel);
}

void DebugTool::CrashReportSetUserID(const std::string& userID) {
    CrashReportState& state = State();
    if (state.s_isCrashReport) {
        state.s_crashReport.userID = userID;
    }
}
