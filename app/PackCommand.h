#pragma once

namespace CLI {
class App;
}

/// veldor pack CONTENT_DIR OUT_DIR [--base EARLIER] [--settings FILE]: builds a release.
void AddPackCommand(CLI::App& app, int& exitCode);
