/*
 * Runs one Lua file inside the engine runtime without the client's start-up sequence. RunLua
 * checks the files and options that can be wrong first, then builds the runtime, display and
 * script host in that order, gives the script its globals through InstallRunner, and runs the
 * file's main chunk. If the chunk did not ask to quit, the frame loop runs until a quit or the
 * frame limit. Bad options and files end with 2, a script that fails to load or run with 1.
 */
#include "app/LuaCommand.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/app/Trace.h"
#include "engine/audio/AudioMixer.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/lua/LuaStackGuard.h"

#include "app/SnapshotOptions.h"
#include "app/run/ClientDisplay.h"
#include "app/run/HostBinders.h"
#include "platform/SimulatedNative.h"
#include "script/LuaManager.h"
#include "startup/release/BuildSettings.h"
#include "util/MonoSingleton.h"

namespace {

// Filled by CLI11. The empty strings mean "not given" and switch the matching feature off, except
// that an empty persistent selects a folder under the system's temporary one.
struct LuaOptions {
    std::string file;
    std::vector<std::string> args;
    bool realtime = false;
    int frames = 100000;
    std::string persistent;
    std::string settingsFile;
    std::string traceFile;
    SnapshotOptions snapshots;
    std::string audioOutFile;
    std::string nativeFile;
};

// Runner.Exit for scripts. A missing or nil argument counts as 0 and a fraction is cut off, so
// Exit(2.9) asks for code 2; a value that is no number raises a Lua error.
int RunnerExit(lua_State* L) {
    const int code = static_cast<int>(luaL_optnumber(L, 1, 0));
    engine::Application::Quit(code);
    return 0;
}

// Sets the globals arg and Runner and extends package.path. It must run before the script, whose
// first line may already use them.
void InstallRunner(lua_State* L, const LuaOptions& options) {
    LuaStackGuard guard(L);
    lua_newtable(L);
    lua_pushstring(L, options.file.c_str());
    // Follows the layout of the standalone Lua interpreter: for "t.lua a b", arg[0] is "t.lua",
    // arg[1] is "a" and arg[2] is "b". Each rawseti pops the value, which leaves the table on top
    // for the next one.
    lua_rawseti(L, -2, 0);
    for (size_t i = 0; i < options.args.size(); ++i) {
        lua_pushstring(L, options.args[i].c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, "arg");
    lua_newtable(L);
    lua_pushcfunction(L, &RunnerExit);
    lua_setfield(L, -2, "Exit");
    lua_pushnumber(L, options.frames);
    lua_setfield(L, -2, "frameLimit");
    lua_setglobal(L, "Runner");
    // Modules beside the script are found like any file on disk.
    const std::string folder = std::filesystem::absolute(options.file).parent_path().string();
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    // The script's folder goes in front of the old path, so its modules win over others of the
    // same name: for /s/t.lua the path starts with "/s/?.lua;". The text is copied before the pop,
    // since Lua's pointer is only good while the value is on the stack.
    const std::string path = folder + "/?.lua;" + lua_tostring(L, -1);
    lua_pop(L, 1);
    lua_pushstring(L, path.c_str());
    lua_setfield(L, -2, "path");
}

int RunLua(const LuaOptions& options) {
    std::optional<BuildSettings> buildSettings;
    if (!options.settingsFile.empty()) {
        std::string error;
        // Loaded up front so that a bad file ends the run before the runtime exists; the settings
        // are put in force only after the runtime is made.
        buildSettings = BuildSettings::Load(options.settingsFile, &error);
        if (!buildSettings) {
            fmt::print(stderr, "veldor lua: {}\n", error);
            return 2;
        }
    }
    std::string error;
    std::optional<engine::Snapshot::Settings> snapshots;
    if (!options.snapshots.Resolve(snapshots, &error)) {
        fmt::print(stderr, "veldor lua: {}\n", error);
        return 2;
    }
    // The script is read before anything is started, so a wrong file name costs no set-up.
    const std::optional<std::string> source = engine::ReadFileText(options.file, &error);
    if (!source) {
        fmt::print(stderr, "veldor lua: {}\n", error);
        return 2;
    }
    engine::ApplicationSettings settings;
    // The default folder has a fixed name, so what one script saves there is found by the next run
    // unless --persistent says otherwise.
    settings.persistentDataPath =
        options.persistent.empty()
            ? (std::filesystem::temp_directory_path() / "veldor-lua").string()
            : options.persistent;
    std::unique_ptr<engine::Clock> clock;
    if (options.realtime) {
        clock = std::make_unique<engine::RealClock>();
    } else {
        clock = std::make_unique<engine::SimulatedClock>();
    }
    engine::Runtime runtime(std::move(clock), settings);
    if (buildSettings) {
        BuildSettings::Set(std::move(*buildSettings));
    }
    // The trace is the client's: it opens in the runtime and closes with it.
    if (!options.traceFile.empty() && !engine::Trace::Open(options.traceFile, &error)) {
        fmt::print(stderr, "veldor lua: {}\n", error);
        return 2;
    }
    if (!options.nativeFile.empty() && !SimulatedNative::Install(options.nativeFile, &error)) {
        fmt::print(stderr, "veldor lua: {}\n", error);
        return 2;
    }
    if (!SetUpClientDisplay(snapshots, &error)) {
        fmt::print(stderr, "veldor lua: {}\n", error);
        return 2;
    }
    // The binders are handed over before instance() is called for the first time here.
    LuaManager::SetBinders(HostBinders());
    // No start-up sequence here: services may be created on demand from the first line.
    MonoSingletonHost::SetReady(true);
    LuaManager* manager = LuaManager::instance();
    if (manager == nullptr || manager->lua() == nullptr) {
        fmt::print(stderr, "veldor lua: the script host did not start\n");
        return 1;
    }
    // Started before the script's first line, so sounds played by the main chunk are in the
    // recording too.
    if (!options.audioOutFile.empty() &&
        !engine::AudioMixer::StartRecording(options.audioOutFile, &error)) {
        fmt::print(stderr, "veldor lua: {}\n", error);
        return 2;
    }
    InstallRunner(manager->lua()->L(), options);
    // The "@" tells Lua that the chunk name is a file name, so error messages read "t.lua:12:"
    // instead of quoting the source.
    if (!manager->DoString(*source, "@" + options.file)) {
        engine::Log::Drain();
        return 1;
    }
    // The main chunk may already have asked to quit, for instance with Runner.Exit(3). In that
    // case no frame is run and the requested code is used directly.
    const int code =
        runtime.quitRequested() ? runtime.exitCode() : runtime.Run({options.frames, 0.0});
    // A problem here is printed but does not change the exit code, which stays that of the
    // script's run.
    if (!engine::AudioMixer::FinishRecording(&error)) {
        fmt::print(stderr, "veldor lua: {}\n", error);
    }
    engine::Log::Drain();
    return code;
}

}  // namespace

void AddLuaCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<LuaOptions>();
    CLI::App* lua = app.add_subcommand("lua",
                                       "Run a script in the full host until it calls Quit (exit "
                                       "0), calls Runner.Exit(code), or the frame "
                                       "limit passes (exit 124)");
    lua->add_option("FILE", options->file, "Lua file")->required();
    lua->add_option("ARGS", options->args, "Arguments, as the global table arg");
    lua->add_flag("--realtime", options->realtime,
                  "Real time at the target frame rate (default: simulated clock)");
    lua->add_option("--frames", options->frames, "Frame limit")->capture_default_str();
    lua->add_option("--persistent", options->persistent, "Persistent data folder");
    lua->add_option("--settings", options->settingsFile, "Build settings file");
    lua->add_option("--audio-out", options->audioOutFile,
                    "Write the mix of everything the run plays to this WAV file (16-bit stereo)");
    lua->add_option("--trace", options->traceFile,
                    "Write what the run does, one JSON object a line");
    lua->add_option("--native", options->nativeFile,
                    "Answer the native SDK's calls as this file says (docs/native.md)");
    options->snapshots.AddTo(*lua);
    // With prefix matching off, an option this command does not know is a parse error and is not
    // passed on to the script.
    lua->prefix_command(false);
    lua->callback([options, &exitCode] { exitCode = RunLua(*options); });
}
