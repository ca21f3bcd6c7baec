#pragma once

namespace CLI {
class App;
}

/// veldor bots: many headless clients against one game, for load tests; and the hidden
/// bots-worker that runs a share of them.
void AddBotsCommand(CLI::App& app, int& exitCode);
