/*
 * Translates command-line options into ClientOptions and runs a ClientHost with them. RunArgs
 * holds the values as typed, and RunClient converts those that need it, such as the platform name
 * and the snapshot options, before the host is made. A value that cannot be converted, or a host
 * that reports an error after construction, ends with 2; otherwise the exit code is what the
 * host's Run returns.
 */
#include "app/RunCommand.h"

#include <filesystem>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <unistd.h>

#include "app/SnapshotOptions.h"
#include "app/run/ClientHost.h"

namespace {

// Raw values from the parser. Empty strings and zeros stand for options that were not given.
struct RunArgs {
    std::string resourceHost;
    std::string persistent;
    std::string builtin;
    std::string settings;
    std::string platform = "Android";
    std::string trace;
    std::string audioOut;
    std::string answer;
    std::string native;
    bool simulatedClock = false;
    int frames = 0;
    double seconds = 0.0;
    SnapshotOptions snapshots;
};

int RunClient(const RunArgs& args) {
    ClientOptions options;
    options.resourceHost = args.resourceHost;
    // The fallback folder has a fixed name, so runs without --persistent share their downloads and
    // saved data.
    options.persistentDataPath =
        args.persistent.empty()
            ? (std::filesystem::temp_directory_path() / "veldor-client").string()
            : args.persistent;
    options.builtinDataPath = args.builtin;
    options.resourcesPath = ClientHost::DefaultResourcesPath();
    options.settingsFile = args.settings;
    // The parser does not check the name, so an unknown one is caught here and reported with the
    // names that are accepted.
    const auto platform = ClientHost::ParsePlatform(args.platform);
    if (!platform) {
        fmt::print(stderr, "veldor run: unknown platform {} (Android, iOS, Windows, OSX, Linux)\n",
                   args.platform);
        return 2;
    }
    options.platform = *platform;
    options.traceFile = args.trace;
    options.audioOutFile = args.audioOut;
    options.nativeFile = args.native;
    // The option's IsMember check lets only "ok" and "cancel" through. Without --answer neither
    // branch is taken and the default of ClientOptions stays.
    if (args.answer == "ok") {
        options.answer = ClientOptions::Answer::Ok;
    } else if (args.answer == "cancel") {
        options.answer = ClientOptions::Answer::Cancel;
    }
    options.simulatedClock = args.simulatedClock;
    // A limit that was not given is passed as 0. On the command line at most one of the two can be
    // set, because --seconds excludes --frames.
    options.limits = {args.frames, args.seconds};
    options.terminal = ::isatty(STDOUT_FILENO) == 1;
    std::string error;
    // Writes its result straight into options.snapshots, so it must come before the host is built
    // from the options.
    if (!args.snapshots.Resolve(options.snapshots, &error)) {
        fmt::print(stderr, "veldor run: {}\n", error);
        return 2;
    }
    ClientHost host(options);
    // The constructor reports trouble through error(), which has to be looked at before Run is
    // called.
    if (host.error()) {
        fmt::print(stderr, "veldor run: {}\n", *host.error());
        return 2;
    }
    return host.Run();
}

}  // namespace

void AddRunCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<RunArgs>();
    // A process exit status keeps only 8 bits on Unix, hence the modulo in the help: an error box
    // with code 300 ends as 44.
    CLI::App* run = app.add_subcommand(
        "run",
        "Run the client against a resource server. Exit code: 0 when the game quits, the "
        "error box's code modulo 256 (1 without one) when start-up stops, 124 at the frame "
        "or time limit, 2 for bad options");
    run->add_option("--resource-host", args->resourceHost,
                    "HOST[:PORT] of the resource server (default: the build settings')");
    run->add_option("--persistent", args->persistent, "Persistent data folder");
    run->add_option("--builtin", args->builtin, "Built-in data folder (a release's builtin/)");
    run->add_option("--settings", args->settings, "Build settings file");
    run->add_option("--platform", args->platform,
                    "Platform the client presents itself as: Android, iOS, Windows, OSX, Linux")
        ->capture_default_str();
    run->add_option("--trace", args->trace, "Write what the run does, one JSON object a line");
    run->add_option("--audio-out", args->audioOut,
                    "Write the mix of everything the run plays to this WAV file (16-bit stereo)");
    run->add_option("--answer", args->answer,
                    "Press this button on every message box as soon as it shows")
        ->check(CLI::IsMember({"ok", "cancel"}));
    run->add_option("--native", args->native,
                    "Answer the native SDK's calls as this file says (docs/native.md)");
    run->add_flag("--simulated-clock", args->simulatedClock,
                  "Frames as fast as possible (default: real time at the target frame rate)");
    auto* frames = run->add_option("--frames", args->frames, "Stop after this many frames");
    // Excluding works both ways in CLI11: giving --frames and --seconds together is a parse error
    // whatever their order.
    run->add_option("--seconds", args->seconds, "Stop after this much game time")->excludes(frames);
    args->snapshots.AddTo(*run);
    run->callback([args, &exitCode] { exitCode = RunClient(*args); });
}
