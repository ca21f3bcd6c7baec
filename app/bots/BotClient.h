#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/bots/BotLua.h"

/// How one bot client runs: its id among all, its folders, servers and script.
struct BotClientOptions {
    int id = 0;
    int total = 0;
    std::string resourceHost;
    std::string persistentDataPath;
    std::string builtinDataPath;
    std::string scriptFile;
    double holdSeconds = 0.0;
    /// Game time the client may run (0: no limit).
    double seconds = 0.0;
};

/// How one bot client ended and what it measured.
struct BotClientResult {
    int id = 0;
    /// "ok", "script_failed", "startup_error", "time_limit", "host_error", "exit_N";
    /// the supervisor adds "crashed", "hung" and "stopped" for clients it saw no end of.
    std::string outcome;
    int exitCode = 0;
    /// The start-up stop's box code; 0 when start-up did not stop.
    int errorCode = 0;
    /// Seconds from the client's start to each milestone it reached.
    std::map<std::string, double> stages;
    BotMeasures measures;
    double cpuSeconds = 0.0;
    /// Frames run, and those that started more than half a frame late.
    long long frames = 0;
    long long lateFrames = 0;
    std::vector<std::string> lastLines;
};

/// Runs one whole client on the calling thread to its end. onStage sees each start-up
/// milestone as it is reached (on this thread).
BotClientResult RunBotClient(const BotClientOptions& options,
                             const std::function<void(const std::string& stage)>& onStage);
