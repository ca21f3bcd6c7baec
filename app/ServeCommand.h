#pragma once

namespace CLI {
class App;
}

/// veldor serve RELEASE_DIR [--port P] [--game-port G]: serves RELEASE_DIR/server over HTTP
/// on 127.0.0.1, and with --game-port the demo game server too, until SIGINT or SIGTERM.
void AddServeCommand(CLI::App& app, int& exitCode);
