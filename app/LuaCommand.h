#pragma once

namespace CLI {
class App;
}

/// veldor lua FILE [ARGS...]: runs a script in the full host until it calls Quit, ends the
/// run with Runner.Exit(code), or a frame limit passes.
void AddLuaCommand(CLI::App& app, int& exitCode);
