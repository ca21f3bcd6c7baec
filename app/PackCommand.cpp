/*
 * Turns command-line options into one ReleasePacker::Pack call and prints what it produced.
 * RunPack loads the build settings first because the packer is constructed from them, then sets
 * the progress output, packs, and lists the bundles of the result. Errors go to standard error
 * with exit code 2.
 */
#include "app/PackCommand.h"

#include <cstdio>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/pack/ReleasePacker.h"
#include "startup/release/BuildSettings.h"

namespace {

struct PackOptions {
    std::string contentDir;
    std::string outDir;
    std::string baseRelease;
    std::string settingsFile;
    bool quiet = false;
};

// Without --settings the packer gets default-constructed BuildSettings.
int RunPack(const PackOptions& options) {
    BuildSettings settings;
    if (!options.settingsFile.empty()) {
        std::string error;
        auto loaded = BuildSettings::Load(options.settingsFile, &error);
        if (!loaded) {
            fmt::print(stderr, "veldor pack: {}\n", error);
            return 2;
        }
        settings = *loaded;
    }
    ReleasePacker packer(settings);
    // Quiet only leaves out the packer's progress lines; the summary below is printed either way.
    if (!options.quiet) {
        packer.SetProgress([](const std::string& line) { fmt::print("  {}\n", line); });
    }
    std::string error;
    // Stays empty unless --base was given, so that the packer is told "no base" and not handed an
    // empty path.
    std::optional<std::filesystem::path> base;
    if (!options.baseRelease.empty()) {
        base = options.baseRelease;
    }
    const auto result = packer.Pack(options.contentDir, options.outDir, base, &error);
    if (!result) {
        fmt::print(stderr, "veldor pack: {}\n", error);
        return 2;
    }
    fmt::print("packed {}\n", options.outDir);
    fmt::print("  server tree  {}\n", result->serverDir.string());
    fmt::print("  built-in     {}\n", result->builtinDir.string());
    fmt::print("  manifest     {} crc {}\n", result->manifestHash.ToString(), result->manifestCrc);
    fmt::print("  size file    crc {}\n", result->sizeFileCrc);
    // One row a bundle. The change is padded on the right to 8 characters and the size on the left
    // to 10, so a size of 1234 gets six spaces in front and the columns line up; longer values are
    // not cut but push the row out.
    for (const PackedBundle& bundle : result->bundles) {
        fmt::print("  {:<8} {} {:>10} {}{}\n", bundle.change, bundle.hash.ToString(), bundle.size,
                   bundle.name, bundle.builtin ? " (built-in)" : "");
    }
    for (const std::string& name : result->removed) {
        fmt::print("  removed  {}\n", name);
    }
    return 0;
}

}  // namespace

void AddPackCommand(CLI::App& app, int& exitCode) {
    // The callback shares ownership, since CLI11 fills these fields during a parse that comes
    // after this function has returned.
    auto options = std::make_shared<PackOptions>();
    CLI::App* pack = app.add_subcommand("pack",
                                        "Build a release (server tree and built-in folder) "
                                        "from a content folder");
    pack->add_option("CONTENT_DIR", options->contentDir, "Content folder (docs/release-packing.md)")
        ->required();
    pack->add_option("OUT_DIR", options->outDir, "Output folder; replaced only if it is a release")
        ->required();
    pack->add_option("--base", options->baseRelease,
                     "Earlier release to patch: its server tree and built-in folder are kept");
    pack->add_option("--settings", options->settingsFile,
                     "Build settings file (script key, scrambler addend)");
    pack->add_flag("--quiet", options->quiet, "Print only the summary");
    pack->callback([options, &exitCode] { exitCode = RunPack(*options); });
}
