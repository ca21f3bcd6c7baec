/*
 * Registers the serve subcommand, checks that the release has a folder to serve, and runs the
 * servers while the main thread waits for a stop signal. Parsing fills a shared ServeOptions, and
 * the callback hands it to RunServe. That blocks the signals before it starts a server, starts the
 * optional game server first so that the resource server can be told its port, and then waits.
 * After a signal both servers are stopped before their counts are printed.
 */
#include "app/ServeCommand.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "engine/log/Log.h"

#include "app/serve/DemoGameServer.h"
#include "app/serve/DevResourceServer.h"

namespace fs = std::filesystem;

namespace {

struct ServeOptions {
    std::string releaseDir;
    int port = 0;
    int gamePort = 0;
    // Kept apart from gamePort because port 0 is a real request: pick a free one.
    bool withGame = false;
};

// Both servers' threads inherit the mask, so the signals wait for the main thread alone.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Takes a blocked signal off the pending set and returns its number. A timeout gives -1, so the
// loop drains the log and waits again, about five times a second.
int WaitForStopSignal(const sigset_t& signals) {
    const timespec tick{0, 200 * 1000 * 1000};
    while (true) {
        const int signal = sigtimedwait(&signals, nullptr, &tick);
        if (signal > 0) {
            return signal;
        }
        // Lines the servers' threads wrote wait in the log's queue for its listeners.
        engine::Log::Drain();
    }
}

void PrintSummary(const DevResourceServer& resources, const DemoGameServer* game) {
    const auto counts = resources.RequestCounts();
    fmt::print("requests: {} paths\n", counts.size());
    for (const auto& [path, count] : counts) {
        fmt::print("  {:>5} {:>12}  {}\n", count.requests, count.bytes, path);
    }
    if (game != nullptr) {
        const DemoGameCounts c = game->counts();
        fmt::print(
            "game server: {} connections, {} logins, {} echoes, {} pushes, {} logouts, "
            "{} unknown, {} malformed\n",
            c.connections, c.logins, c.echoes, c.pushes, c.logouts, c.unknown, c.malformed);
    }
}

// Returns 0 after a stop by signal, and 2 when the folder is missing or a server does not start.
int RunServe(const ServeOptions& options) {
    std::error_code ec;
    const fs::path served = fs::absolute(fs::path(options.releaseDir) / "server", ec);
    if (!fs::is_directory(served, ec)) {
        fmt::print(stderr, "veldor serve: {} has no server folder (veldor pack makes one)\n",
                   options.releaseDir);
        return 2;
    }
    engine::Log::SetMainThread();
    const sigset_t signals = StopSignals();
    sigset_t previous;
    // Must come before either Start, since a thread copies the mask when it is created. A signal
    // that arrives during start-up stays pending until the wait below.
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    // A shell starts background jobs with SIGINT ignored, and an ignored signal is never
    // delivered, not even to sigtimedwait: take the default back (blocked, it kills nothing).
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    int code = 0;
    std::string error;
    DevResourceServer resources(served);
    std::unique_ptr<DemoGameServer> game;
    if (options.withGame) {
        game = std::make_unique<DemoGameServer>();
        if (!game->Start(options.gamePort, &error)) {
            fmt::print(stderr, "veldor serve: game server: {}\n", error);
            code = 2;
        } else {
            // With --game-port 0 the real port is known only after Start, so it is read from the
            // server and not from the options.
            resources.SetGameServerPort(game->port());
        }
    }
    if (code == 0 && !resources.Start(options.port, &error)) {
        fmt::print(stderr, "veldor serve: resource server: {}\n", error);
        code = 2;
    }
    if (code == 0) {
        fmt::print("serving {}\n", served.string());
        fmt::print("resource host 127.0.0.1:{}\n", resources.port());
        if (game) {
            fmt::print("game server 127.0.0.1:{}\n", game->port());
        } else {
            fmt::print("game server off\n");
        }
        // Output to a pipe or file is held in a buffer, so without this a script waiting for the
        // ports would see nothing until the end.
        std::fflush(stdout);
        const int signal = WaitForStopSignal(signals);
        fmt::print("stopping on {}\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
        resources.Stop();
        if (game) {
            game->Stop();
        }
        // Picks up lines logged since the last tick, including those written while the servers
        // stopped.
        engine::Log::Drain();
        PrintSummary(resources, game.get());
        fmt::print("stopped\n");
        std::fflush(stdout);
    }
    // Also reached when a start failed, where the game server may already be running. After a
    // normal stop this is a second call, so Stop has to accept that.
    resources.Stop();
    if (game) {
        game->Stop();
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return code;
}

}  // namespace

void AddServeCommand(CLI::App& app, int& exitCode) {
    // The callback runs during the parse, after this function has returned, so it shares ownership
    // of the options. exitCode is held by reference and must outlive the parse.
    auto options = std::make_shared<ServeOptions>();
    CLI::App* serve = app.add_subcommand(
        "serve",
        "Serve a release's server folder over HTTP on 127.0.0.1, and optionally the demo game "
        "server, until SIGINT or SIGTERM (docs/dev-server.md)");
    serve->add_option("RELEASE_DIR", options->releaseDir, "A release made by veldor pack")
        ->required();
    serve->add_option("--port", options->port, "Resource server port; 0 (default) picks a free one")
        ->check(CLI::Range(0, 65535));
    CLI::Option* gamePort =
        serve
            ->add_option("--game-port", options->gamePort,
                         "Start the demo game server on this port; 0 picks a free one")
            ->check(CLI::Range(0, 65535));
    serve->callback([options, gamePort, &exitCode] {
        // Counts uses of the option, so "--game-port 0" starts the game server and leaving it out
        // does not.
        options->withGame = gamePort->count() > 0;
        exitCode = RunServe(*options);
    });
}
