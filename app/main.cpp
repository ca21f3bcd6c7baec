// veldor: the client host runner and its tools.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "app/BotsCommand.h"
#include "app/DemoCommand.h"
#include "app/LuaCommand.h"
#include "app/ManifestCommand.h"
#include "app/PackCommand.h"
#include "app/RunCommand.h"
#include "app/ServeCommand.h"

// The subcommand functions register on app and receive exitCode, which main returns when the parse
// goes through; it starts at 0.
int main(int argc, char** argv) {
    CLI::App app{"veldor: native client host of a script-driven 3D role-playing game"};
    // None or one subcommand; with none the help is printed below.
    app.require_subcommand(0, 1);
    int exitCode = 0;

    CLI::App* version = app.add_subcommand("version", "Print the host version and exit");
    AddManifestCommand(app, exitCode);
    AddPackCommand(app, exitCode);
    AddLuaCommand(app, exitCode);
    AddRunCommand(app, exitCode);
    AddDemoCommand(app, exitCode);
    AddServeCommand(app, exitCode);
    AddBotsCommand(app, exitCode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Asking for help also arrives here as a ParseError; exit prints the help or the error and
        // gives the code to return.
        return app.exit(e);
    }

    if (version->parsed()) {
        std::printf("veldor %s\n", VELDOR_VERSION);
        return 0;
    }
    if (app.get_subcommands().empty()) {
        std::printf("%s", app.help().c_str());
    }
    return exitCode;
}
