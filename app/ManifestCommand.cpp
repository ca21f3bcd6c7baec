/*
 * Edits a manifest file with one action per call. Run either starts an empty manifest (create) or
 * reads the file into StartupManifest, whose static functions hold the one manifest being edited,
 * then applies the action and writes the result back. A wrong argument or unknown action returns
 * before the write, so the file on disk stays as it was. Failures go through Fail and end with 2.
 */
#include "app/ManifestCommand.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "engine/app/Files.h"

#include "startup/release/StartupManifest.h"

namespace {

struct ManifestArgs {
    std::string file;
    std::string action;
    std::vector<std::string> args;
    bool force = false;
};

// Shown in two places, the command's help footer and the message for an unknown action. An action
// added to Run needs a line here as well.
constexpr const char* kUsage = R"(actions:
  create                                  a new manifest (all$0 resource 0, empty all$0 define)
  show                                    print it
  add-maintenance VERSION TIMESTAMP       VERSION 0 is every version; TIMESTAMP in Unix seconds
  remove-maintenance VERSION
  add-upgrade PLATFORM MINVER URL
  remove-upgrade PLATFORM
  add-resource PLATFORM GAMEVER RESVER    PLATFORM "all" and GAMEVER 0 are the fall-backs
  remove-resource PLATFORM GAMEVER
  add-define PLATFORM GAMEVER TEXT
  remove-define PLATFORM GAMEVER)";

// Accepts a text only if the whole of it is a number that fits T. "12" passes; "12x" stops before
// the end, "" has no digits and a value too large for T reports an error, so all three fail.
// Leading spaces and a "+" are refused as well, but a minus is accepted for signed types, so
// callers test the sign.
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Returns the exit code 2 so that a branch can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "veldor manifest: %s\n", message.c_str());
    return 2;
}

int Run(const ManifestArgs& a) {
    const size_t n = a.args.size();
    // The checks in each branch must begin with need: version and a.args[i] index without a bounds
    // test, and the || stops before them when the count is wrong. "add-upgrade Android 5" has 2
    // arguments, so a.args[2] is never touched.
    auto need = [&](size_t count) { return n == count; };
    auto version = [&](size_t i, int& out) { return ParseNumber(a.args[i], out) && out >= 0; };

    if (a.action == "create") {
        if (!need(0)) {
            return Fail("create takes no arguments");
        }
        // create never reads the old file, so --force can also replace one that does not parse.
        if (std::filesystem::exists(a.file) && !a.force) {
            return Fail(fmt::format("{} exists; --force replaces it", a.file));
        }
        StartupManifest::CreateEmpty();
    } else {
        std::string error;
        // Happens before the action is looked at, so a missing file is reported even when the
        // action is unknown too.
        auto text = engine::ReadFileText(a.file, &error);
        if (!text) {
            return Fail(error);
        }
        if (!StartupManifest::Deserialize(*text)) {
            return Fail(
                fmt::format("{} is not a startup manifest (a JSON object with "
                            "maintenance_dict, upgrade_dict, resource_dict and "
                            "define_dict objects)",
                            a.file));
        }
    }

    int v = 0;
    // The work for create was done above. This empty branch keeps it out of the unknown-action
    // case and lets it go on to the write.
    if (a.action == "create") {
    } else if (a.action == "show") {
        if (!need(0)) {
            return Fail("show takes no arguments");
        }
        std::printf("%s\n", StartupManifest::Serialize().c_str());
        // Leaves before the write, so show does not touch the file.
        return 0;
    } else if (a.action == "add-maintenance") {
        // Read as 64 bits so that a value past the limit is still parsed and then refused by the
        // range test: 4294967295 is accepted, 4294967296 is not.
        int64_t timestamp = 0;
        if (!need(2) || !version(0, v) || !ParseNumber(a.args[1], timestamp) || timestamp < 0 ||
            timestamp > std::numeric_limits<uint32_t>::max()) {
            return Fail(
                "add-maintenance VERSION TIMESTAMP: a version of 0 or more and a Unix "
                "time in seconds");
        }
        StartupManifest::AddMaintenance(v, timestamp);
    } else if (a.action == "remove-maintenance") {
        if (!need(1) || !version(0, v)) {
            return Fail("remove-maintenance VERSION");
        }
        StartupManifest::RemoveMaintenance(v);
    } else if (a.action == "add-upgrade") {
        if (!need(3) || !version(1, v) || a.args[0].empty()) {
            return Fail("add-upgrade PLATFORM MINVER URL");
        }
        StartupManifest::AddUpgrade(a.args[0], v, a.args[2]);
    } else if (a.action == "remove-upgrade") {
        if (!need(1)) {
            return Fail("remove-upgrade PLATFORM");
        }
        StartupManifest::RemoveUpgrade(a.args[0]);
    } else if (a.action == "add-resource") {
        // As with the timestamp, the wider type lets the range test do the refusing: 2147483647 is
        // the largest resource version accepted.
        int64_t res = 0;
        if (!need(3) || !version(1, v) || !ParseNumber(a.args[2], res) || res < 0 ||
            res > std::numeric_limits<int32_t>::max() || a.args[0].empty()) {
            return Fail("add-resource PLATFORM GAMEVER RESVER: versions of 0 or more");
        }
        StartupManifest::AddResource(a.args[0], v, res);
    } else if (a.action == "remove-resource") {
        if (!need(2) || !version(1, v)) {
            return Fail("remove-resource PLATFORM GAMEVER");
        }
        StartupManifest::RemoveResource(a.args[0], v);
    } else if (a.action == "add-define") {
        // An empty TEXT is accepted; only the platform must not be empty.
        if (!need(3) || !version(1, v) || a.args[0].empty()) {
            return Fail("add-define PLATFORM GAMEVER TEXT");
        }
        StartupManifest::AddDefine(a.args[0], v, a.args[2]);
    } else if (a.action == "remove-define") {
        if (!need(2) || !version(1, v)) {
            return Fail("remove-define PLATFORM GAMEVER");
        }
        StartupManifest::RemoveDefine(a.args[0], v);
    } else {
        return Fail(fmt::format("unknown action '{}'\n{}", a.action, kUsage));
    }

    std::string error;
    // Reached by create and by the add and remove actions. A newline is added after the serialized
    // text.
    if (!engine::WriteFileAtomic(a.file, StartupManifest::Serialize() + "\n", &error)) {
        return Fail(error);
    }
    std::printf("%s: %s done\n", a.file.c_str(), a.action.c_str());
    return 0;
}

}  // namespace

void AddManifestCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<ManifestArgs>();
    CLI::App* cmd = app.add_subcommand("manifest", "Create or edit a startup manifest");
    cmd->footer(kUsage);
    cmd->add_option("file", args->file, "The manifest file")->required();
    cmd->add_option("action", args->action, "What to do")->required();
    cmd->add_option("args", args->args, "The action's arguments");
    cmd->add_flag("--force", args->force, "create: replace an existing file");
    cmd->callback([args, &exitCode] { exitCode = Run(*args); });
}
