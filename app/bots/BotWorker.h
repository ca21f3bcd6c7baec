#pragma once

#include <cstdint>
#include <string>

/// One worker process's share of a bot run: its clients run on threads of their own.
struct BotWorkerOptions {
    int firstClient = 0;
    int clients = 1;
    int total = 1;
    /// The run's start on the steady clock (nanoseconds), shared with the supervisor.
    int64_t epochNs = 0;
    double rampSeconds = 0.0;
    double durationSeconds = 0.0;
    double holdSeconds = 0.0;
    std::string resourceHost;
    std::string builtinDataPath;
    std::string persistentRoot;
    std::string scriptFile;
};

/// The folder of client id under the persistent root.
std::string BotClientFolder(const std::string& root, int id);

/// Runs the worker's clients, each started at its place in the ramp, and writes one JSON
/// line to standard output per event ("start", "stage", "done"). Returns the exit code.
int RunBotWorker(const BotWorkerOptions& options);
