/*
 * Adds two subcommands to a CLI11 app: bots, which checks its options and hands them to RunBots,
 * and bots-worker, which passes its options straight to RunBotWorker. Options are bound to fields
 * of shared structs while the app is being built, and the callbacks read those fields later, once
 * parsing has filled them. What the called function returns goes into the caller's exitCode, so
 * that variable must outlive the parse. Nested under bots is merge, which takes the place of a
 * run.
 */
#include "app/BotsCommand.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/bots/BotMerge.h"
#include "app/bots/BotSupervisor.h"
#include "app/bots/BotWorker.h"

namespace {

struct MergeArgs {
    std::vector<std::string> files;
    std::string out;
};

// "K/N" with 1 <= K <= N.
bool ParseShard(const std::string& text, BotRunOptions& options) {
    // The trailing %c catches leftovers: "2/8" converts two items and passes, while "2/8x"
    // converts three and "2" only one, so both fail. The options are written after all the tests,
    // so a refused text leaves them as they were.
    int k = 0;
    int n = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%d/%d%c", &k, &n, &end) != 2 || n < 1 || k < 1 || k > n) {
        return false;
    }
    options.shard = k;
    options.shards = n;
    return true;
}

// Returns 2 for options that cannot be run, otherwise what RunBots returns. CLI11 applies a range
// check only to an option that was passed, so a missing --count has to be caught here.
int CheckAndRun(BotRunOptions& options, const std::string& shard) {
    if (options.count < 1 || options.resourceHost.empty()) {
        fmt::print(stderr, "veldor bots: --count and --resource-host are needed\n");
        return 2;
    }
    // An empty text means --shard was not given; shard and shards then keep the defaults of
    // BotRunOptions.
    if (!shard.empty() && !ParseShard(shard, options)) {
        fmt::print(stderr, "veldor bots: --shard {} is not K/N with 1 <= K <= N\n", shard);
        return 2;
    }
    // With an error_code the test does not throw: a path that cannot be examined counts as no file
    // and gets the same message.
    std::error_code ec;
    if (!options.scriptFile.empty() && !std::filesystem::is_regular_file(options.scriptFile, ec)) {
        fmt::print(stderr, "veldor bots: no bot script {}\n", options.scriptFile);
        return 2;
    }
    return RunBots(options);
}

}  // namespace

void AddBotsCommand(CLI::App& app, int& exitCode) {
    // CLI11 keeps references to these fields and parses after this function has returned, so the
    // struct lives on the heap and the callback's copy of the pointer keeps it alive.
    auto options = std::make_shared<BotRunOptions>();
    // Must be set before --game-script is added, because capture_default_str copies the value of
    // that moment into the help text.
    options->scriptFile = VELDOR_DEMO_DIR "/bots/connect.lua";
    CLI::App* bots = app.add_subcommand(
        "bots",
        "Run many headless clients against a resource and game server and report what they "
        "did (exit 0 when every client ended well, 1 otherwise, 2 for bad options)");
    bots->add_option("--count", options->count, "How many clients (on all shards together)")
        ->check(CLI::Range(1, 1000000));
    bots->add_option("--resource-host", options->resourceHost,
                     "HOST[:PORT] of the resource server");
    auto shard = std::make_shared<std::string>();
    bots->add_option("--shard", *shard,
                     "K/N: run only the K-th of N equal slices of the client ids (1 <= K <= N)");
    bots->add_option("--builtin", options->builtinDataPath,
                     "The built-in data folder every client reads (a release's builtin/)");
    bots->add_option("--game-script", options->scriptFile,
                     "The bot script the game runs after its bootstrap")
        ->capture_default_str();
    bots->add_option("--ramp", options->rampSeconds, "Start the clients evenly over this long")
        ->check(CLI::NonNegativeNumber);
    bots->add_option("--duration", options->durationSeconds,
                     "Game time each client may run; what still runs a grace after is stopped")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    bots->add_option("--hold", options->holdSeconds,
                     "Seconds each bot script is asked to stay in game once its work is done")
        ->check(CLI::NonNegativeNumber);
    bots->add_option("--persistent-root", options->persistentRoot,
                     "Each client's persistent folder is client-ID under it (default: a new "
                     "temporary folder); the workers' logs are in its logs/");
    bots->add_option("--report", options->reportFile, "Write the JSON report to this file");
    bots->add_option("--clients-per-worker", options->clientsPerWorker,
                     "Clients per worker process, each on a thread of its own")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    bots->add_option("--progress", options->progressSeconds, "Seconds between progress lines")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    auto merge = std::make_shared<MergeArgs>();
    CLI::App* mergeCommand = bots->add_subcommand(
        "merge",
        "Merge the reports of a run's shards into one (exit 2 for a file that is not "
        "a report or a client in two of them)");
    mergeCommand->add_option("REPORT", merge->files, "The shards' reports")->required();
    mergeCommand->add_option("--report", merge->out,
                             "Write the merged report here (default: standard output)");
    mergeCommand->callback(
        [merge, &exitCode] { exitCode = MergeBotReports(merge->files, merge->out); });
    // CLI11 runs the parent's callback even when its subcommand was given, and after the
    // subcommand's own. Without this test a merge would go on to CheckAndRun, which would
    // overwrite the merge's exit code.
    bots->callback([options, shard, mergeCommand, &exitCode] {
        if (!mergeCommand->parsed()) {
            exitCode = CheckAndRun(*options, *shard);
        }
    });

    auto worker = std::make_shared<BotWorkerOptions>();
    CLI::App* sub = app.add_subcommand("bots-worker", "");
    // An empty group name hides the subcommand from the help; it still parses like the others.
    sub->group("");
    sub->add_option("--first", worker->firstClient)->required();
    sub->add_option("--clients", worker->clients)->required();
    sub->add_option("--total", worker->total)->required();
    sub->add_option("--epoch-ns", worker->epochNs)->required();
    sub->add_option("--ramp", worker->rampSeconds);
    sub->add_option("--duration", worker->durationSeconds);
    sub->add_option("--hold", worker->holdSeconds);
    sub->add_option("--resource-host", worker->resourceHost);
    sub->add_option("--builtin", worker->builtinDataPath);
    sub->add_option("--persistent-root", worker->persistentRoot)->required();
    sub->add_option("--game-script", worker->scriptFile);
    sub->callback([worker, &exitCode] { exitCode = RunBotWorker(*worker); });
}
