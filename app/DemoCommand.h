#pragma once

namespace CLI {
class App;
}

/// veldor demo: packs the demo game, serves it on loopback and runs the client against it.
void AddDemoCommand(CLI::App& app, int& exitCode);
