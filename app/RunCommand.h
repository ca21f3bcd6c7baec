#pragma once

namespace CLI {
class App;
}

/// veldor run: the client against a resource server, as a phone would start it.
void AddRunCommand(CLI::App& app, int& exitCode);
