#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/StateStore.h"

#include "platform/DebugTool.h"

/// The diagnostics' records for one client.
struct DebugToolState {
    bool s_initialized = false;
    bool s_isCrashReport = false;
    CrashReportConfig s_crashReport;

    int32_t s_logWriteLevel = 0;
    std::string s_logWritePath;
    DebugTool::LogWritedCallback logWritedCallback;
    int32_t logKeepHours = 72;
    /// The engine log listener that writes the file; 0 when file logging is off.
    int listener = 0;
    /// Set while an entry is being written, so a callback that logs cannot write again.
    bool writing = false;
    std::function<std::chrono::system_clock::time_point()> clock;

    static DebugToolState& Current() { return engine::StateStore::Current().Get<DebugToolState>(); }
};
