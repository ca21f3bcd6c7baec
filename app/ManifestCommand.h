#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

/// veldor manifest FILE ACTION [ARGS...]: creates or edits a startup manifest.
void AddManifestCommand(CLI::App& app, int& exitCode);
