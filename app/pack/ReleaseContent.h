#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/archive/BundleFormat.h"

struct BuildSettings;

/// One asset as it goes into a bundle.
struct PackedAsset {
    std::string name;
    engine::AssetType type = engine::AssetType::Binary;
    std::vector<uint8_t> data;
};

/// One bundle of a release, before it is written.
struct BundleSpec {
    std::string name;  ///< "assets/....unity3d", lower case
    std::vector<PackedAsset> assets;
    std::vector<std::string> dependencies;
    bool builtin = false;  ///< shipped in the built-in data folder
};

/// Everything a content folder asks for (docs/release-packing.md).
struct ReleaseSpec {
    std::string project = "veldor2020";
    std::string platform = "Android";  ///< platform folder: Android, iOS, Windows or OSX
    int64_t resourceVersion = 0;
    std::string patchVersion;
    bool downloadWhenNeed = false;
    std::string protectKey;                      ///< built-in files protected when not empty
    std::optional<std::string> startupManifest;  ///< text of the content's manifest, if any
    std::vector<BundleSpec> bundles;             ///< sorted by name
};

/// Reads a content folder: release.json, scripts/ (enciphered with the settings' script
/// key) and assets/ (every folder named *.unity3d is a bundle). std::nullopt with the
/// reason in *error for anything the packer cannot build exactly.
std::optional<ReleaseSpec> ReadReleaseContent(const std::filesystem::path& contentDir,
                                              const BuildSettings& settings, std::string* error);

/// The asset type a content file becomes, by its extension.
engine::AssetType AssetTypeForFile(const std::filesystem::path& file);
