#pragma once

#include <string>
#include <utility>

/// A bot run as the command line gives it.
struct BotRunOptions {
    int count = 0;
    /// This machine's slice of the client ids: shard K of N (1 ≤ K ≤ N).
    int shard = 1;
    int shards = 1;
    std::string resourceHost;
    std::string builtinDataPath;
    std::string scriptFile;
    double rampSeconds = 0.0;
    /// Game time each client may run; the supervisor stops what is left a grace after.
    double durationSeconds = 300.0;
    /// Seconds each bot script is asked to stay in game once its work is done (Bot.hold).
    double holdSeconds = 0.0;
    /// Every client's persistent folder is under it; a new temporary folder when empty.
    std::string persistentRoot;
    std::string reportFile;
    int clientsPerWorker = 50;
    double progressSeconds = 5.0;
};

/// The client ids [first, end) of shard K of N.
std::pair<int, int> ShardSlice(int count, int shard, int shards);

/// Starts the workers (this executable's "bots-worker"), follows their events, prints a
/// progress line every progressSeconds, stops them all at the end or on SIGINT/SIGTERM and
/// writes the report. Exit code: 0 when every client ended "ok", 1 otherwise, 2 when the
/// run could not start, 128 + the signal when stopped by one.
int RunBots(const BotRunOptions& options);
