/*
 * Packs a content folder into a complete release: a server tree, a built-in folder and an info
 * file that a later patch reads back. Bundles, manifest and size list are first built in memory,
 * and their hashes and CRCs feed the version file. The output is then written to a staging folder
 * beside the target and renamed into place at the end. A patch differs in two ways: it compares
 * its bundles with an earlier release's info file, and it starts its staging folder as a copy of
 * that release's server and built-in folders. Helpers report failure through a false or empty
 * result plus a reason in the error string.
 */
#include "app/pack/ReleasePacker.h"

#include <map>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/app/Files.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/archive/BundleWriter.h"
#include "engine/core/Fail.h"
#include "engine/core/StateStore.h"

#include "startup/release/AssetBundleFileInfo.h"
#include "startup/release/BuildSettings.h"
#include "startup/release/BuiltinResEncrypt.h"
#include "startup/release/EncryptTool.h"
#include "startup/release/ReleaseFiles.h"
#include "startup/release/ResourceVersionFile.h"
#include "startup/release/StartupManifest.h"

namespace fs = std::filesystem;

namespace {

// What a patch needs from the release it builds on. The map serves hash lookups by name, while the
// separate list keeps the info file's bundle order, which the map would lose by sorting.
struct EarlierRelease {
    fs::path dir;
    int64_t resourceVersion = 0;
    std::string project;
    std::string platform;
    std::map<std::string, engine::Hash128> hashes;
    std::vector<std::string> order;
};

using engine::Fail;

// Creates missing parent folders first, so callers can pass deep paths without preparing them.
bool WriteFile(const fs::path& path, std::span<const uint8_t> bytes, std::string* error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        return Fail(error,
                    fmt::format("Cannot create {}: {}", path.parent_path().string(), ec.message()));
    }
    return engine::WriteFileAtomic(path.string(), bytes, error);
}

// Writes the characters exactly as given, with no terminator and no added newline.
bool WriteText(const fs::path& path, const std::string& text, std::string* error) {
    return WriteFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     error);
}

// Reads back what InfoText wrote. The key names in the two functions must stay in step, or a patch
// on an existing release fails here.
std::optional<EarlierRelease> ReadEarlier(const fs::path& dir, std::string* error) {
    std::string readError;
    const auto text = engine::ReadFileText((dir / ReleasePacker::kInfoFile).string(), &readError);
    if (!text) {
        Fail(error, fmt::format("{} is not a packed release: {}", dir.string(), readError));
        return std::nullopt;
    }
    // Exceptions are switched off for the parse, so malformed text gives a discarded value. The
    // first at() call on it then throws, and the handler below reports broken syntax and missing
    // fields alike.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    EarlierRelease earlier;
    earlier.dir = dir;
    try {
        earlier.resourceVersion = json.at("resourceVersion").get<int64_t>();
        earlier.project = json.at("project").get<std::string>();
        earlier.platform = json.at("platform").get<std::string>();
        for (const auto& bundle : json.at("bundles")) {
            const std::string name = bundle.at("name").get<std::string>();
            earlier.hashes[name] = engine::Hash128::Parse(bundle.at("hash").get<std::string>());
            earlier.order.push_back(name);
        }
    } catch (const nlohmann::json::exception& e) {
        Fail(error, fmt::format("{}/{}: {}", dir.string(), ReleasePacker::kInfoFile, e.what()));
        return std::nullopt;
    }
    return earlier;
}

// Packs one bundle; the result's hash, size and CRC are read back from the written bytes.
bool PackBundle(const std::string& name, const std::vector<PackedAsset>& assets,
                std::vector<uint8_t>& bytes, PackedBundle& packed, std::string* error) {
    // The finished bytes go to the caller, which later writes exactly what was verified here.
    engine::BundleWriter writer;
    for (const PackedAsset& asset : assets) {
        std::string addError;
        if (!writer.Add(asset.name, asset.type, asset.data, true, &addError)) {
            return Fail(error, fmt::format("{}: {}", name, addError));
        }
    }
    bytes = writer.Finish();
    std::string openError;
    const auto bundle = engine::AssetBundle::LoadFromMemory(bytes, name, &openError);
    // Loading must succeed before the content check runs, and either failure leaves its reason in
    // openError.
    if (!bundle || !bundle->VerifyContent(&openError)) {
        return Fail(error,
                    fmt::format("{}: packed bundle does not read back: {}", name, openError));
    }
    // Only these four fields are set here. The built-in flag and the change label depend on the
    // whole release, so Pack fills them in.
    packed.name = name;
    packed.hash = bundle->contentHash();
    packed.size = static_cast<int64_t>(bytes.size());
    packed.crc = bundle->crc();
    return true;
}

// Restores the protection state the packer borrowed, whatever path leaves the pack.
class ProtectionScope {
public:
    explicit ProtectionScope(const std::string& key) { BuiltinResEncrypt::SetKey(key); }
    ~ProtectionScope() { BuiltinResEncrypt::ClearKey(); }
    // A copy's destructor would clear the key while the first object still needed it.
    ProtectionScope(const ProtectionScope&) = delete;
    ProtectionScope& operator=(const ProtectionScope&) = delete;
};

// Writes the bundles marked built-in, then a list of their hashes. It looks up each bundle in
// files by name, so every entry of packed must have its bytes there.
bool WriteBuiltin(const fs::path& builtinDir, const ReleaseSpec& spec,
                  const std::vector<PackedBundle>& packed,
                  const std::map<std::string, std::vector<uint8_t>>& files, std::string* error) {
    // Must stand before the first EncryptBytes or EncryptPath call, and it lasts until the final
    // writes in the return statement are done.
    ProtectionScope protection(spec.protectKey);
    std::string hashText;
    for (const PackedBundle& bundle : packed) {
        if (!bundle.builtin) {
            continue;
        }
        // A copy, because EncryptBytes changes its argument in place and the map holds the plain
        // bytes.
        std::vector<uint8_t> bytes = files.at(bundle.name);
        BuiltinResEncrypt::EncryptBytes(bytes);
        if (!WriteFile(builtinDir / BuiltinResEncrypt::EncryptPath(bundle.name), bytes, error)) {
            return false;
        }
        // The hash was taken when the bundle was packed, before EncryptBytes ran, so it matches
        // the info file and not necessarily the bytes in this folder.
        hashText += fmt::format("{},{}\n", bundle.name, bundle.hash.ToString());
    }
    std::vector<uint8_t> hashBytes(hashText.begin(), hashText.end());
    BuiltinResEncrypt::EncryptBytes(hashBytes);
    return WriteFile(builtinDir / BuiltinResEncrypt::EncryptPath(ReleaseFiles::LocalHashFile),
                     hashBytes, error) &&
           WriteText(builtinDir / ReleaseFiles::BuiltinResEncryptFile, spec.protectKey, error);
}

// A manifest supplied by the content is passed through unchanged; otherwise a minimal one is built
// for this resource version.
std::string StartupManifestText(const ReleaseSpec& spec) {
    if (spec.startupManifest) {
        return *spec.startupManifest;
    }
    // Built in a state of its own: a client on this thread keeps its manifest.
    engine::StateStore scratch;
    // Declared after scratch so that it is destroyed first, while the store it refers to still
    // exists. The text is serialized before either goes away.
    engine::StateStore::Scope scope(scratch);
    StartupManifest::CreateEmpty();
    StartupManifest::AddResource("all", 0, spec.resourceVersion);
    return StartupManifest::Serialize();
}

// Lists every bundle of this release, unchanged ones included, so the next patch can compare
// against this file alone. The ordered JSON type keeps the keys in the order they are added here.
std::string InfoText(const ReleaseSpec& spec, const std::vector<PackedBundle>& packed) {
    nlohmann::ordered_json info;
    info["project"] = spec.project;
    info["platform"] = spec.platform;
    info["resourceVersion"] = spec.resourceVersion;
    info["bundles"] = nlohmann::ordered_json::array();
    for (const PackedBundle& bundle : packed) {
        info["bundles"].push_back({{"name", bundle.name},
                                   {"hash", bundle.hash.ToString()},
                                   {"size", bundle.size},
                                   {"builtin", bundle.builtin}});
    }
    return info.dump(2) + "\n";
}

// Moves the finished release under the output name; an earlier release there is replaced.
bool Publish(const fs::path& staging, const fs::path& outDir, std::string* error) {
    std::error_code ec;
    // With nothing under the output name, a single rename is enough.
    if (!fs::exists(outDir, ec)) {
        fs::rename(staging, outDir, ec);
        return ec ? Fail(error, fmt::format("Cannot move the release to {}: {}", outDir.string(),
                                            ec.message()))
                  : true;
    }
    // The earlier release is moved aside instead of deleted, so it can be put back if the next
    // rename fails. With process id 4242, "rel" becomes "rel.old-4242".
    const fs::path old = outDir.string() + fmt::format(".old-{}", ::getpid());
    fs::rename(outDir, old, ec);
    if (ec) {
        return Fail(error, fmt::format("Cannot replace {}: {}", outDir.string(), ec.message()));
    }
    fs::rename(staging, outDir, ec);
    if (ec) {
        // A separate error code keeps the reason for the failed move, which the message below
        // reports, from being overwritten by the rename back.
        std::error_code back;
        fs::rename(old, outDir, back);
        return Fail(
            error, fmt::format("Cannot move the release to {}: {}", outDir.string(), ec.message()));
    }
    // The new release is already in place, so a failure to delete the old folder does not fail the
    // pack.
    fs::remove_all(old, ec);
    return true;
}

}  // namespace

// Nothing is written to disk until all bundles have been packed and verified, so errors in the
// content leave the disk as it was.
std::optional<PackResult> ReleasePacker::Pack(const fs::path& contentDir, const fs::path& outDir,
                                              const std::optional<fs::path>& baseRelease,
                                              std::string* error) {
    std::error_code ec;
    // Checked before the costly work. An empty folder passes, as does one holding the info file;
    // any other folder with content is refused.
    if (fs::exists(outDir, ec) && !fs::is_empty(outDir, ec) &&
        !fs::exists(outDir / kInfoFile, ec)) {
        Fail(error, fmt::format("{} exists and is not a packed release: refusing to replace it",
                                outDir.string()));
        return std::nullopt;
    }
    auto spec = ReadReleaseContent(contentDir, m_settings, error);
    if (!spec) {
        return std::nullopt;
    }
    // From here on, a filled value is what marks this run as a patch.
    std::optional<EarlierRelease> earlier;
    if (baseRelease) {
        earlier = ReadEarlier(*baseRelease, error);
        if (!earlier) {
            return std::nullopt;
        }
        if (earlier->project != spec->project || earlier->platform != spec->platform) {
            Fail(error,
                 fmt::format("the earlier release is {}/{}, this one {}/{}", earlier->project,
                             earlier->platform, spec->project, spec->platform));
            return std::nullopt;
        }
        // The version names a folder in the server tree, so an equal number would write into the
        // earlier release's own files. With an earlier 12, both 12 and 11 are refused and 13
        // passes.
        if (spec->resourceVersion <= earlier->resourceVersion) {
            Fail(error, fmt::format("a patch needs a resource version above the earlier {}, not {}",
                                    earlier->resourceVersion, spec->resourceVersion));
            return std::nullopt;
        }
    }

    PackResult result;
    // Plain bytes of each bundle by name, shared by the server tree, the built-in folder and the
    // search for removed bundles.
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<engine::BundleManifestEntry> entries;
    std::vector<std::string> variants;
    std::string sizeText;
    const size_t total = spec->bundles.size();
    for (size_t i = 0; i < total; ++i) {
        const BundleSpec& bundle = spec->bundles[i];
        Report(fmt::format("bundle {}/{} {}", i + 1, total, bundle.name));
        PackedBundle packed;
        if (!PackBundle(bundle.name, bundle.assets, files[bundle.name], packed, error)) {
            return std::nullopt;
        }
        packed.builtin = bundle.builtin && !earlier;
        // Without an earlier release the label keeps its default, "new".
        if (earlier) {
            const auto it = earlier->hashes.find(bundle.name);
            packed.change = it == earlier->hashes.end() ? "new"
                            : it->second == packed.hash ? "same"
                                                        : "changed";
        }
        entries.push_back({bundle.name, packed.hash, bundle.dependencies});
        // Only the last path part is examined, so dots in folder names do not count; with no
        // slash, rfind gives npos, and adding 1 wraps to 0, which takes the whole name.
        // "assets/ui/main.hd.unity3d" leaves "main.hd.unity3d" with two dots and is listed as a
        // variant, while "main.unity3d" has one and is not.
        const std::string_view file =
            std::string_view(bundle.name).substr(bundle.name.rfind('/') + 1);
        if (std::count(file.begin(), file.end(), '.') >= 2) {
            variants.push_back(bundle.name);
        }
        sizeText += fmt::format("{},{}\n", bundle.name, packed.size);
        // Must come last in the loop, because the move empties packed, whose hash and size the
        // lines above still use.
        result.bundles.push_back(std::move(packed));
    }
    if (earlier) {
        // Every new bundle has an entry in files by now, so an earlier name not found there is
        // gone from this release.
        for (const std::string& name : earlier->order) {
            if (!files.contains(name)) {
                result.removed.push_back(name);
            }
        }
        // The built-in folder is the one the application shipped with.
        for (PackedBundle& packed : result.bundles) {
            packed.builtin = false;
        }
    }

    Report("bundle manifest " + spec->platform);
    std::string manifestError;
    const std::string manifestJson = engine::BundleManifest::ToJson(entries, variants);
    // The parsed result is dropped; this only proves that the generated text can be read before it
    // is packed.
    if (!engine::BundleManifest::Parse(manifestJson, spec->platform, &manifestError)) {
        Fail(error, "bundle manifest: " + manifestError);
        return std::nullopt;
    }
    PackedBundle manifestBundle;
    PackedBundle sizeBundle;
    std::vector<uint8_t> manifestBytes;
    std::vector<uint8_t> sizeBytes;
    std::vector<PackedAsset> manifestAssets(1);
    manifestAssets[0].name = engine::BundleManifest::kAssetName;
    manifestAssets[0].type = engine::AssetType::Manifest;
    manifestAssets[0].data.assign(manifestJson.begin(), manifestJson.end());
    std::vector<PackedAsset> sizeAssets(1);
    sizeAssets[0].name = AssetBundleFileInfo::kSizeFileAsset;
    sizeAssets[0].type = engine::AssetType::Text;
    sizeAssets[0].data.assign(sizeText.begin(), sizeText.end());
    // Both are packed after the loop, so neither appears in the manifest entries or the size list.
    if (!PackBundle(spec->platform, manifestAssets, manifestBytes, manifestBundle, error) ||
        !PackBundle(ReleaseFiles::RemoteSizeConfigFile, sizeAssets, sizeBytes, sizeBundle, error)) {
        return std::nullopt;
    }
    // Can only be filled once both bundles above are packed, since it carries their CRCs and the
    // manifest's hash.
    ResourceVersionFile version;
    version.manifestHash = manifestBundle.hash;
    version.downloadWhenNeed = spec->downloadWhenNeed;
    version.patchVersion = spec->patchVersion;
    version.manifestCrc = manifestBundle.crc;
    version.sizeFileCrc = sizeBundle.crc;
    result.versionFile = version.ToString();
    result.manifestHash = manifestBundle.hash;
    result.manifestCrc = manifestBundle.crc;
    result.sizeFileCrc = sizeBundle.crc;

    // A sibling of the output, so that publishing is a plain rename. For "rel" and process id 4242
    // this is "rel.tmp-4242".
    const fs::path staging = outDir.string() + fmt::format(".tmp-{}", ::getpid());
    // Clears leftovers of an earlier run with the same process id, which would otherwise end up in
    // the release.
    fs::remove_all(staging, ec);
    bool ok = true;
    if (earlier) {
        Report("keeping the earlier release's server tree and built-in folder");
        fs::create_directories(staging, ec);
        // The copy comes before any new file, so the startup manifest written later replaces the
        // copied one while older version folders stay. It also finishes before Publish moves the
        // output aside, which lets a patch use its own output folder as the base.
        fs::copy(earlier->dir / "server", staging / "server", fs::copy_options::recursive, ec);
        if (!ec) {
            fs::copy(earlier->dir / "builtin", staging / "builtin", fs::copy_options::recursive,
                     ec);
        }
        if (ec) {
            ok = Fail(error, fmt::format("Cannot copy the earlier release: {}", ec.message()));
        }
    }
    const fs::path projectDir = staging / "server" / spec->project;
    const fs::path serverDir = projectDir / std::to_string(spec->resourceVersion) / spec->platform;
    if (ok) {
        Report("writing " + (outDir / "server").string());
        ok = WriteText(projectDir / StartupManifest::ManifestFile, StartupManifestText(*spec),
                       error) &&
             WriteText(serverDir / ReleaseFiles::RemoteHash128File, result.versionFile, error) &&
             WriteFile(serverDir / spec->platform, manifestBytes, error) &&
             WriteFile(serverDir / ReleaseFiles::RemoteSizeConfigFile, sizeBytes, error);
        // Bundles labelled "same" are written too, so each version folder is complete in itself.
        // After the first failure, ok stops the remaining writes.
        for (const PackedBundle& bundle : result.bundles) {
            ok = ok && WriteFile(serverDir / bundle.name, files.at(bundle.name), error);
        }
    }
    // In a patch this folder was already filled by the copy above.
    if (ok && !earlier) {
        Report("writing " + (outDir / "builtin").string());
        ok = WriteBuiltin(staging / "builtin", *spec, result.bundles, files, error);
    }
    // Publishing is the last step and runs only if every write before it succeeded, the info file
    // included.
    ok = ok && WriteText(staging / kInfoFile, InfoText(*spec, result.bundles), error) &&
         Publish(staging, outDir, error);
    if (!ok) {
        // Also covers a failed Publish, which leaves the staging folder where it was.
        fs::remove_all(staging, ec);
        return std::nullopt;
    }
    // serverDir still points into the staging folder, which has been renamed by now. Its relative
    // part, such as "server/proj/13/Android", is therefore joined to the output folder.
    result.serverDir = outDir / fs::relative(serverDir, staging);
    result.builtinDir = outDir / "builtin";
    return result;
}
