/*
 * Runs a whole game session in one process: it packs a content folder into a release, starts a
 * game server and a resource server on loopback, runs a ClientHost against them and prints a
 * summary. The steps depend on each other, since the servers need the packed tree and the client
 * needs their ports. Lines the game logs with a "demo: " prefix are collected by a log listener;
 * they feed the summary and also decide whether the run counts as failed. The trace and snapshot
 * folder written during the run are read back for the other figures.
 */
#include "app/DemoCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/log/Log.h"

#include "app/pack/ReleasePacker.h"
#include "app/run/ClientHost.h"
#include "app/serve/DemoGameServer.h"
#include "app/serve/DevResourceServer.h"
#include "startup/release/BuildSettings.h"
#include "startup/sequence/Main.h"
#include "util/Utility.h"

namespace fs = std::filesystem;

namespace {

// Defaults for a bare "veldor demo". An empty work means DefaultWorkDir() is asked when the demo
// runs.
struct DemoArgs {
    std::string content = VELDOR_DEMO_DIR;
    std::string work;
    bool fresh = false;
    double seconds = 120.0;
};

// Kept between runs, so a second run finds its downloads and a repack shows a patch.
fs::path DefaultWorkDir() {
    // A variable that is set but empty counts as unset, otherwise the result would be a path
    // relative to the current folder. With XDG_CACHE_HOME=/c the answer is /c/veldor/demo; with
    // only HOME=/h it is /h/.cache/veldor/demo.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0') {
        return fs::path(cache) / "veldor/demo";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / ".cache/veldor/demo";
    }
    return fs::temp_directory_path() / "veldor-demo";
}

// What the characters did, counted from the run's trace (docs/trace.md).
void PrintCharacters(const fs::path& trace) {
    std::ifstream in(trace);
    std::map<std::string, int> counts;
    std::string line;
    while (std::getline(in, line)) {
        // The false turns exceptions off: a line that is not valid JSON, such as one cut short,
        // gives a discarded value, which is not an object and is skipped by the next test.
        const auto event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object() && event.contains("event") && event["event"].is_string()) {
            const std::string name = event["event"].get<std::string>();
            if (name.starts_with("unit_") || name.starts_with("camera_")) {
                ++counts[name];
            }
            // A finished path is counted twice on purpose, under its event name and under a key of
            // its own. Three camera_path events of which one has how = "finished" print as 3 path
            // events and 1 played to the end.
            if (name == "camera_path" && event.value("how", "") == "finished") {
                ++counts["camera_path_finished"];
            }
        }
    }
    // Looking up a name that was never counted inserts a zero, so an event that did not happen
    // prints as 0.
    fmt::print(
        "the characters: {} move(s) started, {} arrival(s), {} motion(s) started, "
        "{} path-finding action(s) done, {} cancelled\n",
        counts["unit_move"], counts["unit_arrived"], counts["unit_motion"],
        counts["unit_pathfind_done"], counts["unit_pathfind_cancelled"]);
    fmt::print("the camera: {} path event(s), {} path(s) played to the end, {} shake(s)\n",
               counts["camera_path"], counts["camera_path_finished"], counts["camera_shake"]);
}

// The pictures the run wrote, by name.
std::vector<std::string> SnapshotNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable folder sets ec and gives an empty list instead of an exception. An
    // error while stepping ends the loop with the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".png") {
            names.push_back(it->path().filename().string());
        }
    }
    // Directory order is unspecified, so the names are sorted to make the output repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Prints the figures gathered in three places: the start-up status kept by Main, the counters of
// the game server and the files in the snapshot folder. RunDemo calls it after the client has run,
// while the game server is still up.
void PrintSummary(const std::vector<std::string>& gameLines, const DemoGameServer& game,
                  const fs::path& snapshots, double seconds) {
    const StartupStatus& status = Main::status();
    fmt::print("\n== veldor demo: summary ==\n");
    int64_t bytes = 0;
    for (const auto& d : status.downloads) {
        bytes += d.bytes;
    }
    fmt::print("downloaded: {} bundle(s), {}\n", status.downloads.size(),
               Utility::FormatSimpleByteCount(bytes));
    for (const auto& d : status.downloads) {
        fmt::print("  {}  {}  {:.2f} s\n", d.name, Utility::FormatSimpleByteCount(d.bytes),
                   d.seconds);
    }
    fmt::print("start-up milestones (seconds since the one before):\n");
    // Starts at 1 because each row is the gap to the stage before. Start times of 0.0, 1.5 and 4.0
    // print 1.5 and 2.5 beside the second and third names; with no stage or a single one nothing
    // is printed.
    for (size_t i = 1; i < status.stages.size(); ++i) {
        fmt::print("  {:<18} {:7.3f}\n", status.stages[i].name,
                   status.stages[i].startTime - status.stages[i - 1].startTime);
    }
    fmt::print("the game:\n");
    for (const std::string& line : gameLines) {
        fmt::print("  {}\n", line);
    }
    const DemoGameCounts c = game.counts();
    fmt::print(
        "game server: {} connection(s), {} login(s), {} echo(es), {} push(es), {} logout(s)\n",
        c.connections, c.logins, c.echoes, c.pushes, c.logouts);
    const std::vector<std::string> pictures = SnapshotNames(snapshots);
    fmt::print("snapshots: {} in {}\n", pictures.size(), snapshots.string());
    for (const std::string& name : pictures) {
        fmt::print("  {}\n", name);
    }
    fmt::print("total: {:.1f} s\n", seconds);
}

// Returns 2 when something fails before the client runs, the client's own exit code when that is
// not 0, and 1 when the client ended with 0 but the game reported a failure.
int RunDemo(const DemoArgs& args) {
    // Taken before packing, so the total in the summary covers packing and server start as well as
    // the run. The steady clock is not moved by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    const fs::path work = args.work.empty() ? DefaultWorkDir() : fs::path(args.work);
    std::error_code ec;
    if (args.fresh) {
        // Clears the whole work folder, including the client's persistent folder, so nothing
        // downloaded earlier is found again.
        fs::remove_all(work, ec);
    }
    fs::create_directories(work, ec);
    if (ec) {
        fmt::print(stderr, "veldor demo: cannot make {}: {}\n", work.string(), ec.message());
        return 2;
    }
    fmt::print("veldor demo: packing {} into {}\n", args.content, (work / "release").string());
    std::string error;
    ReleasePacker packer(BuildSettings::current());
    // The release goes to the same folder on every run and no base release is passed.
    const auto packed = packer.Pack(args.content, work / "release", std::nullopt, &error);
    if (!packed) {
        fmt::print(stderr, "veldor demo: {}\n", error);
        return 2;
    }

    DevResourceServer resources(work / "release/server");
    DemoGameServer game;
    // Empty log functions keep the servers' own messages out of the demo's output.
    resources.SetLog([](const std::string&) {});
    game.SetLog([](const std::string&) {});
    // Both are started with port 0, and the ports in use are read back afterwards with port(). If
    // the game server fails, the resource server is not started at all.
    if (!game.Start(0, &error) || !resources.Start(0, &error)) {
        fmt::print(stderr, "veldor demo: {}\n", error);
        return 2;
    }
    // Has to come after the game server's start, when its port is known, and before the client
    // runs.
    resources.SetGameServerPort(game.port());
    fmt::print("veldor demo: resource server 127.0.0.1:{}, game server 127.0.0.1:{}\n",
               resources.port(), game.port());

    std::vector<std::string> gameLines;
    // The listener holds a reference to gameLines, so it must be removed before that vector goes
    // away. Both ways out of the block below do so.
    const int listener = engine::Log::AddListener(
        [&gameLines](const std::string& message, const std::string&, engine::LogType) {
            // The prefix is 6 characters long: "demo: failed to log in" is kept as "failed to log
            // in", the form the check for "failed" after the run looks for.
            if (message.starts_with("demo: ")) {
                gameLines.push_back(message.substr(6));
            }
        });
    int code = 0;
    {
        // The host lives in this block so that it is destroyed before the two servers are stopped
        // below.
        ClientOptions options;
        options.resourceHost = fmt::format("127.0.0.1:{}", resources.port());
        options.persistentDataPath = (work / "persistent").string();
        options.builtinDataPath = (work / "release/builtin").string();
        options.resourcesPath = ClientHost::DefaultResourcesPath();
        options.traceFile = (work / "trace.jsonl").string();
        // What the game played, to listen to afterwards.
        options.audioOutFile = (work / "demo.wav").string();
        // Nobody is asked: the demo accepts the download by itself.
        options.answer = ClientOptions::Answer::Ok;
        // The phone's native side answers the login and the payments.
        options.nativeFile = (fs::path(args.content) / "native.json").string();
        // True only when standard output is a terminal, not when it is sent to a file or a pipe.
        options.terminal = ::isatty(STDOUT_FILENO) == 1;
        options.limits.seconds = args.seconds;
        // The pictures of this run only: the loading screen, the box, the window, the stage.
        const fs::path snapshots = work / "snapshots";
        // Done before the host is made, so the summary's list of pictures cannot contain any from
        // an earlier run.
        fs::remove_all(snapshots, ec);
        options.snapshots = engine::Snapshot::Settings{snapshots.string()};
        ClientHost host(options);
        if (host.error()) {
            fmt::print(stderr, "veldor demo: {}\n", *host.error());
            engine::Log::RemoveListener(listener);
            return 2;
        }
        code = host.Run();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // From here on no message is added to gameLines, which is about to be read.
        engine::Log::RemoveListener(listener);
        PrintSummary(gameLines, game, work / "snapshots", seconds);
        PrintCharacters(work / "trace.jsonl");
    }
    resources.Stop();
    game.Stop();
    // Only lines that begin with the word count; "login failed" would not.
    const bool failed = std::any_of(gameLines.begin(), gameLines.end(),
                                    [](const std::string& l) { return l.starts_with("failed"); });
    if (code != 0 || failed) {
        fmt::print(stderr, "veldor demo: the run did not end well (exit code {}){}\n", code,
                   failed ? ", the game reported a failure" : "");
        // The client's code wins: 124 stays 124 even with a reported failure, and 0 with a
        // reported failure becomes 1.
        return code != 0 ? code : 1;
    }
    fmt::print("veldor demo: done (trace in {}, sound in {})\n", (work / "trace.jsonl").string(),
               (work / "demo.wav").string());
    return 0;
}

}  // namespace

void AddDemoCommand(CLI::App& app, int& exitCode) {
    // Shared with the callback because parsing happens after this function returns, while CLI11
    // still writes through references to the fields.
    auto args = std::make_shared<DemoArgs>();
    CLI::App* demo = app.add_subcommand(
        "demo",
        "Pack the demo game, serve it on loopback, run the client against it in real time and "
        "print what happened (exit 0 when the game ran to its end)");
    demo->add_option("--content", args->content, "The demo's content folder")
        ->capture_default_str();
    demo->add_option("--work", args->work,
                     "Where the release and the client's persistent folder stay between runs "
                     "(default: ~/.cache/veldor/demo)");
    demo->add_flag("--fresh", args->fresh, "Forget earlier runs first: everything downloads again");
    demo->add_option("--seconds", args->seconds, "Give up after this much game time")
        ->capture_default_str();
    demo->callback([args, &exitCode] { exitCode = RunDemo(*args); });
}
