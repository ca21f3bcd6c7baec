/*
 * Builds the ReleaseSpec of a release from a content folder and refuses the folder at the first
 * thing it cannot pack. ReadReleaseContent drives it: settings come from release.json, then
 * scripts/ and assets/ both fill one map of bundles keyed by lower-case name, and only then are
 * dependencies and the built-in flag applied, since both need the finished set of names. A file's
 * type follows from its extension, and several types are parsed once here so that bad content
 * stops the build. The helpers return false with the reason in *error, and their outputs may be
 * partly filled by then. File lists are sorted and the map is ordered, so the order of the result
 * does not depend on the file system.
 */
#include "app/pack/ReleaseContent.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/app/Files.h"
#include "engine/archive/DataAsset.h"
#include "engine/audio/AudioClip.h"
#include "engine/camerapath/CameraPath.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Fail.h"
#include "engine/core/StateStore.h"
#include "engine/nav/NavMeshData.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/resources/Template.h"

#include "app/pack/GltfImport.h"
#include "app/pack/WorldContent.h"
#include "startup/release/BuildSettings.h"
#include "startup/release/EncryptTool.h"
#include "startup/release/ReleaseFiles.h"
#include "startup/release/StartupManifest.h"

namespace fs = std::filesystem;

namespace {

using engine::Fail;

// Regular files under dir, in a stable order, as paths relative to dir.
bool ListFiles(const fs::path& dir, std::vector<fs::path>& files, std::string* error) {
    // The error_code overloads report trouble through ec instead of throwing. A failed increment
    // ends the loop, so the check after it is what tells a broken walk from a finished one.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            files.push_back(fs::relative(it->path(), dir, ec));
        } else if (!it->is_directory(ec)) {
            // Something that is neither file nor folder, such as a socket or a link to nothing,
            // stops the build rather than being left out unnoticed.
            return Fail(error,
                        fmt::format("{}: not a regular file or folder", it->path().string()));
        }
    }
    if (ec) {
        return Fail(error, fmt::format("Cannot list {}: {}", dir.string(), ec.message()));
    }
    // Directory iteration has no defined order. Sorting fixes the order in which assets enter a
    // bundle and which of two clashing files is reported as the second.
    std::sort(files.begin(), files.end());
    return true;
}

// Only resourceVersion is required; any other absent key leaves the value that spec already has.
// builtin and dependencies come back separately because they refer to bundles, which are not known
// until the folders are read.
bool ReadSettingsFile(const fs::path& file, ReleaseSpec& spec, std::vector<std::string>& builtin,
                      std::map<std::string, std::vector<std::string>>& dependencies,
                      std::string* error) {
    std::string readError;
    const auto text = engine::ReadFileText(file.string(), &readError);
    if (!text) {
        return Fail(error, readError);
    }
    // With exceptions turned off, a syntax error gives a discarded value, which is tested together
    // with the case of valid JSON that is not an object, such as a list.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return Fail(error, fmt::format("{}: not a JSON object", file.string()));
    }
    const auto where = [&](const char* key, const char* expected) {
        return fmt::format("{}: \"{}\" must be {}", file.string(), key, expected);
    };
    // Unknown keys are errors, so a misspelled optional setting cannot quietly fall back to its
    // default. A new setting has to be added to this set as well as read below.
    static const std::set<std::string> kKnown = {
        "project",          "platform",   "resourceVersion", "patchVersion",
        "downloadWhenNeed", "protectKey", "builtin",         "dependencies"};
    for (const auto& [key, value] : json.items()) {
        if (!kKnown.contains(key)) {
            return Fail(error, fmt::format("{}: unknown setting \"{}\"", file.string(), key));
        }
    }
    if (json.contains("project")) {
        // The type test must come first, because get<std::string>() throws on any other type.
        // Separators and dots are refused so that the value stays a single folder name: "a/b",
        // ".." and "v1.2" all fail.
        if (!json["project"].is_string() || json["project"].get<std::string>().empty() ||
            json["project"].get<std::string>().find_first_of("/\\.") != std::string::npos) {
            return Fail(error, where("project", "a folder name"));
        }
        spec.project = json["project"];
    }
    if (json.contains("platform")) {
        static const std::set<std::string> kPlatforms = {"Android", "iOS", "Windows", "OSX"};
        // The match is exact, letter case included: "android" is refused.
        if (!json["platform"].is_string() || !kPlatforms.contains(json["platform"])) {
            return Fail(error, where("platform", "one of Android, iOS, Windows, OSX"));
        }
        spec.platform = json["platform"];
    }
    // 5.0 is refused because JSON numbers with a fraction part are not integers to the parser. A
    // value too big for int64_t is caught too: 18446744073709551615 is held as unsigned, converts
    // to -1 and fails the test for below zero.
    if (!json.contains("resourceVersion") || !json["resourceVersion"].is_number_integer() ||
        json["resourceVersion"].get<int64_t>() < 0 ||
        json["resourceVersion"].get<int64_t>() > INT32_MAX) {
        return Fail(error, where("resourceVersion", "a whole number from 0 to 2147483647"));
    }
    spec.resourceVersion = json["resourceVersion"];
    if (json.contains("patchVersion")) {
        // An empty text is accepted; only another type or a line feed is refused.
        if (!json["patchVersion"].is_string() ||
            json["patchVersion"].get<std::string>().find('\n') != std::string::npos) {
            return Fail(error, where("patchVersion", "one line of text"));
        }
        spec.patchVersion = json["patchVersion"];
    }
    if (json.contains("downloadWhenNeed")) {
        if (!json["downloadWhenNeed"].is_boolean()) {
            return Fail(error, where("downloadWhenNeed", "true or false"));
        }
        spec.downloadWhenNeed = json["downloadWhenNeed"];
    }
    if (json.contains("protectKey")) {
        if (!json["protectKey"].is_string()) {
            return Fail(error, where("protectKey", "a text"));
        }
        spec.protectKey = json["protectKey"];
    }
    // Every bundle name made in this file starts with "assets/", so without a "builtin" setting
    // all bundles are built in. A list in the settings replaces this default rather than adding to
    // it, and an empty list therefore makes none built in.
    builtin = {"assets/"};
    if (json.contains("builtin")) {
        const auto& list = json["builtin"];
        if (!list.is_array() ||
            !std::all_of(list.begin(), list.end(), [](const auto& v) { return v.is_string(); })) {
            return Fail(error, where("builtin", "a list of bundle name prefixes"));
        }
        builtin = list.get<std::vector<std::string>>();
    }
    if (json.contains("dependencies")) {
        const auto& deps = json["dependencies"];
        if (!deps.is_object()) {
            return Fail(error, where("dependencies", "an object of bundle name to list of names"));
        }
        // Only the shape is checked here. Whether the names are bundles of this release is checked
        // in ReadReleaseContent, once the map of bundles is complete.
        for (const auto& [name, list] : deps.items()) {
            if (!list.is_array() || !std::all_of(list.begin(), list.end(),
                                                 [](const auto& v) { return v.is_string(); })) {
                return Fail(error,
                            where("dependencies", "an object of bundle name to list of names"));
            }
            dependencies[name] = list.get<std::vector<std::string>>();
        }
    }
    return true;
}

// scripts/Game/UI/Login.lua → bundle assets/script/game/ui.unity3d, asset login.lua.bytes.
bool ReadScripts(const fs::path& dir, const BuildSettings& settings,
                 std::map<std::string, BundleSpec>& bundles, std::string* error) {
    std::vector<fs::path> files;
    if (!ListFiles(dir, files, error)) {
        return false;
    }
    for (const fs::path& file : files) {
        // This comparison heeds letter case, so "Login.LUA" is refused.
        if (file.extension() != ".lua") {
            return Fail(error, fmt::format("scripts/{}: only .lua files belong under scripts/",
                                           file.string()));
        }
        // Lower case makes Game/UI and game/ui the same bundle. The path is relative to scripts/,
        // so a file lying directly there has an empty folder.
        const std::string folder = engine::AsciiText::Lower(file.parent_path().generic_string());
        if (folder.find('.') != std::string::npos) {
            return Fail(error,
                        fmt::format("scripts/{}: a script folder name must not contain \".\"",
                                    file.string()));
        }
        // The whole folder path becomes the bundle name, one bundle per folder that holds scripts:
        // "game/ui" gives "assets/script/game/ui.unity3d", while scripts directly under scripts/
        // go to "assets/script/root.unity3d".
        const std::string bundleName =
            "assets/script/" + (folder.empty() ? std::string("root") : folder) + ".unity3d";
        if (const std::string why = ReleaseFiles::CheckBundleName(bundleName); !why.empty()) {
            return Fail(error, fmt::format("scripts/{}: {}", file.generic_string(), why));
        }
        std::string readError;
        auto bytes = engine::ReadFileBytes((dir / file).string(), &readError);
        if (!bytes) {
            return Fail(error, readError);
        }
        // Encryption has to come before the bytes are moved into the asset below; the bundle never
        // holds the plain script.
        EncryptTool::TeaEncrypt(*bytes, settings.scriptKey);
        // The first script of a folder creates the entry, later ones add to it. The name is set
        // each time because a fresh entry has none.
        BundleSpec& bundle = bundles[bundleName];
        bundle.name = bundleName;
        bundle.assets.push_back({engine::AsciiText::Lower(file.stem().string()) + ".lua.bytes",
                                 engine::AssetType::Text, std::move(*bytes)});
    }
    return true;
}

// The reason content of that type cannot be loaded, or empty.
std::string CheckAsset(const std::string& name, engine::AssetType type,
                       const std::vector<uint8_t>& bytes) {
    // The parsed results are dropped; only the message counts. An empty text means that the parser
    // had no complaint.
    std::string why;
    // A view on the same memory, without a copy. It has no closing zero, so the length must travel
    // with it.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (type) {
        case engine::AssetType::Material:
            engine::Material::Parse(text, name, &why);
            break;
        case engine::AssetType::Template:
        case engine::AssetType::Scene:
            engine::Template::Parse(text, name, &why);
            break;
        case engine::AssetType::Mesh:
            engine::Mesh::Decode(bytes, name, &why);
            break;
        case engine::AssetType::Data:
            engine::DataAsset::Parse(text, name, &why);
            break;
        case engine::AssetType::NavMesh:
            engine::NavMeshData::Parse(bytes.data(), bytes.size(), name, &why);
            break;
        // The remaining types pass without a check here, so an empty answer for them says nothing
        // about their content. Audio clips are checked later, when ReadBundles packs them.
        default:
            break;
    }
    return why;
}

// Names in a bundle compare without regard to letter case: two of one name are refused
// here, with the file that made the second.
bool AddAsset(BundleSpec& bundle, PackedAsset asset, const std::string& from, std::string* error) {
    // The key serves only for comparing; the asset keeps its own spelling. "Sword.mat" and
    // "sword.mat" clash, whether they come from plain files or from a model.
    const std::string key = engine::AsciiText::Lower(asset.name);
    for (const PackedAsset& other : bundle.assets) {
        if (engine::AsciiText::Lower(other.name) == key) {
            return Fail(error, fmt::format("{}: {} makes the asset '{}' a second time", from,
                                           bundle.name, asset.name));
        }
    }
    bundle.assets.push_back(std::move(asset));
    return true;
}

// Works in passes whose order matters: sort the files into walkable sources, models and plain
// files, import the models, pack the plain files the models did not use, then complete each
// bundle. The map may already hold the script bundles from ReadScripts.
bool ReadBundles(const fs::path& contentDir, std::map<std::string, BundleSpec>& bundles,
                 std::string* error) {
    std::vector<fs::path> files;
    if (!ListFiles(contentDir / "assets", files, error)) {
        return false;
    }
    // Walkable sources are kept with their full path, models and plain files with the path
    // relative to assets/, which the messages also use.
    std::map<std::string, std::vector<fs::path>> walkableSources;
    std::vector<std::pair<std::string, fs::path>> models;
    std::vector<std::pair<std::string, fs::path>> plain;
    for (const fs::path& file : files) {
        // The bundle is the one folder on the way down whose name ends in ".unity3d".
        fs::path bundleDir = "assets";
        fs::path inside;
        bool found = false;
        // For "ui/Login.unity3d/a.png" the parts "ui" and "Login.unity3d" go to bundleDir, the
        // second sets found, and "a.png" goes to inside. The comparison with the file name keeps a
        // loose file called "x.unity3d" from being taken for a bundle folder.
        for (const fs::path& part : file) {
            if (found) {
                inside /= part;
            } else {
                bundleDir /= part;
                found = part.extension() == ".unity3d" && part != file.filename();
            }
        }
        if (!found) {
            return Fail(error, fmt::format("{}: every file under assets/ belongs in a folder named "
                                           "*.unity3d (one bundle per folder)",
                                           ("assets" / file).generic_string()));
        }
        // inside is just a file name unless there is a deeper folder, as in "tex/a.png". Later
        // steps rely on this and use file.filename() alone.
        if (inside.has_parent_path()) {
            return Fail(error, fmt::format("{}: a bundle folder holds files only, no folders",
                                           ("assets" / file).generic_string()));
        }
        // Folders that differ only in letter case end up in one bundle, where AddAsset refuses
        // names that clash.
        const std::string bundleName = engine::AsciiText::Lower(bundleDir.generic_string());
        // These names belong to ReadScripts, which writes to the same map; without this test,
        // files from here could land among the encrypted scripts.
        if (bundleName.starts_with("assets/script/")) {
            return Fail(error, fmt::format("{}: script bundles are built from scripts/",
                                           bundleDir.generic_string()));
        }
        if (const std::string why = ReleaseFiles::CheckBundleName(bundleName); !why.empty()) {
            return Fail(error, fmt::format("{}: {}", ("assets" / file).generic_string(), why));
        }
        if (IsWalkableSource(inside)) {
            walkableSources[bundleName].push_back(contentDir / "assets" / file);
            // Creates the entry even when the bundle holds nothing else, because the last loop
            // hands geometry only to bundles that are in the map.
            bundles[bundleName].name = bundleName;
            continue;
        }
        const std::string ext = engine::AsciiText::Lower(inside.extension().string());
        if (ext == ".gltf" || ext == ".glb") {
            models.push_back({bundleName, file});
        } else {
            plain.push_back({bundleName, file});
        }
    }
    // Models first: the files they read (buffers, their images) are theirs, not assets.
    std::map<std::string, std::set<std::string>> usedFiles;
    // This pass must finish for all models before the plain files are packed, since one model's
    // images may sort before or after it in the list.
    for (const auto& [bundleName, file] : models) {
        GltfImport::Output out;
        if (!GltfImport::Import(contentDir / "assets" / file, out, error)) {
            return false;
        }
        BundleSpec& bundle = bundles[bundleName];
        bundle.name = bundleName;
        for (PackedAsset& asset : out.assets) {
            if (!AddAsset(bundle, std::move(asset), ("assets" / file).generic_string(), error)) {
                return false;
            }
        }
        // Kept per bundle, so a "skin.png" read by a model in one bundle is still packed as an
        // asset in another. Two models may share a file; the set holds it once.
        usedFiles[bundleName].insert(out.usedFiles.begin(), out.usedFiles.end());
    }
    for (const auto& [bundleName, file] : plain) {
        const fs::path inside = file.filename();
        if (usedFiles[bundleName].contains(inside.string())) {
            continue;
        }
        std::string readError;
        auto bytes = engine::ReadFileBytes((contentDir / "assets" / file).string(), &readError);
        if (!bytes) {
            return Fail(error, readError);
        }
        std::string assetName = inside.string();
        // Name and content change together: "Intro.campath" becomes "Intro.json" and is from then
        // on typed and checked as a template. An "Intro.json" in the same bundle then clashes with
        // it in AddAsset.
        if (engine::AsciiText::Lower(inside.extension().string()) == ".campath") {
            // A camera path's readable form becomes the template object that plays it.
            std::string why;
            const std::string stem = inside.stem().string();
            const std::string text = engine::CameraPath::ToTemplate(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), stem,
                &why);
            if (text.empty()) {
                return Fail(error, fmt::format("{}: {}", ("assets" / file).generic_string(), why));
            }
            bytes->assign(text.begin(), text.end());
            assetName = stem + ".json";
        }
        // Taken from assetName and not from the file, because a camera path has been renamed by
        // now.
        const engine::AssetType type = AssetTypeForFile(assetName);
        // A broken template, material, mesh, data asset or navigation mesh fails here, not on
        // a phone.
        if (const std::string why = CheckAsset(assetName, type, *bytes); !why.empty()) {
            return Fail(error, fmt::format("{}: {}", ("assets" / file).generic_string(), why));
        }
        if (type == engine::AssetType::AudioClip) {
            // Clips are checked by decoding and stored with their length and format.
            std::string clipError;
            auto packed = engine::AudioClip::PackClip(*bytes, &clipError);
            if (!packed) {
                return Fail(error,
                            fmt::format("{}: {}", ("assets" / file).generic_string(), clipError));
            }
            // Only the content is replaced; the asset keeps its file name, such as "hit.wav", and
            // its type.
            bytes = std::move(packed);
        }
        BundleSpec& bundle = bundles[bundleName];
        bundle.name = bundleName;
        if (!AddAsset(bundle, {assetName, type, std::move(*bytes)},
                      ("assets" / file).generic_string(), error)) {
            return false;
        }
    }
    // Controllers need their clips and scenes their walkable geometry: whole bundles.
    for (auto& [bundleName, bundle] : bundles) {
        // Runs last, when the bundle has all its imported and plain assets. The loop covers the
        // script bundles too, and a bundle without walkable sources gets an empty list.
        if (!AddWorldAssets(bundle, walkableSources[bundleName], error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Goes by the last extension alone, in any letter case, and never looks at the content:
// "login.lua.bytes" is Text because of ".bytes". The type chosen here also decides which check
// CheckAsset runs, so a new extension may need a case there.
engine::AssetType AssetTypeForFile(const fs::path& file) {
    const std::string ext = engine::AsciiText::Lower(file.extension().string());
    if (ext == ".json") {
        return engine::AssetType::Template;
    }
    if (ext == ".scene") {
        return engine::AssetType::Scene;
    }
    if (ext == ".mat") {
        return engine::AssetType::Material;
    }
    if (ext == ".controller") {
        return engine::AssetType::AnimatorController;
    }
    if (ext == ".anim") {
        return engine::AssetType::AnimationClip;
    }
    if (ext == ".navmesh") {
        return engine::AssetType::NavMesh;
    }
    if (ext == ".mesh") {
        return engine::AssetType::Mesh;
    }
    if (ext == ".asset") {
        return engine::AssetType::Data;
    }
    if (ext == ".txt" || ext == ".bytes" || ext == ".lua" || ext == ".csv") {
        return engine::AssetType::Text;
    }
    if (ext == ".png" || ext == ".jpg") {
        return engine::AssetType::Texture;
    }
    if (ext == ".wav" || ext == ".ogg" || ext == ".mp3") {
        return engine::AssetType::AudioClip;
    }
    // An unlisted extension is not an error: "photo.jpeg" or a file without an extension is packed
    // as Binary, which CheckAsset lets through.
    return engine::AssetType::Binary;
}

// Returns the complete spec or nothing, with the reason in *error. Settings are read first, so a
// mistake in release.json shows before any asset is read.
std::optional<ReleaseSpec> ReadReleaseContent(const fs::path& contentDir,
                                              const BuildSettings& settings, std::string* error) {
    ReleaseSpec spec;
    std::vector<std::string> builtin;
    std::map<std::string, std::vector<std::string>> dependencies;
    std::error_code ec;
    if (!fs::is_directory(contentDir, ec)) {
        Fail(error, fmt::format("{}: not a content folder", contentDir.string()));
        return std::nullopt;
    }
    if (!ReadSettingsFile(contentDir / "release.json", spec, builtin, dependencies, error)) {
        return std::nullopt;
    }
    std::map<std::string, BundleSpec> bundles;
    // A missing scripts/ folder is fine, as is a missing assets/ folder below; with the error_code
    // overload it simply counts as not a directory.
    if (fs::is_directory(contentDir / "scripts", ec) &&
        !ReadScripts(contentDir / "scripts", settings, bundles, error)) {
        return std::nullopt;
    }
    if (fs::is_directory(contentDir / "assets", ec) && !ReadBundles(contentDir, bundles, error)) {
        return std::nullopt;
    }
    // Also reached when the folders exist but hold no files, since bundles come into being only
    // through files.
    if (bundles.empty()) {
        Fail(error, fmt::format("{}: no scripts/ or assets/ bundles to pack", contentDir.string()));
        return std::nullopt;
    }
    // Names are compared exactly with the lower-case keys of the map, so release.json must spell
    // them that way: "assets/UI.unity3d" is unknown even if the folder is written so.
    for (auto& [name, deps] : dependencies) {
        const auto it = bundles.find(name);
        if (it == bundles.end()) {
            Fail(error, fmt::format("release.json: dependencies of unknown bundle \"{}\"", name));
            return std::nullopt;
        }
        for (const std::string& dep : deps) {
            if (!bundles.contains(dep) || dep == name) {
                Fail(error, fmt::format("release.json: \"{}\" depends on \"{}\", which is {}", name,
                                        dep, dep == name ? "itself" : "not a bundle"));
                return std::nullopt;
            }
        }
        it->second.dependencies = deps;
    }
    const fs::path manifestFile = contentDir / StartupManifest::ManifestFile;
    // The startup manifest is optional; without the file, spec.startupManifest stays as it was
    // created.
    if (fs::exists(manifestFile, ec)) {
        std::string readError;
        auto text = engine::ReadFileText(manifestFile.string(), &readError);
        if (!text) {
            Fail(error, readError);
            return std::nullopt;
        }
        // Read in a state of its own: a client on this thread keeps its manifest.
        engine::StateStore scratch;
        // Declared after scratch so that it is destroyed first, while the store it refers to still
        // exists.
        engine::StateStore::Scope scope(scratch);
        // Called only to learn whether the text can be read. What goes into the spec is the text
        // of the file itself, moved out after this check.
        if (!StartupManifest::Deserialize(*text)) {
            Fail(error, fmt::format("{}: not a startup manifest", manifestFile.string()));
            return std::nullopt;
        }
        spec.startupManifest = std::move(*text);
    }
    for (auto& [bundleName, bundle] : bundles) {
        // An ordinary reference for the lambda to capture; C++17 does not let a lambda capture a
        // structured binding.
        const std::string& name = bundleName;
        // A plain text prefix, not a folder: "assets/ui" matches "assets/ui.unity3d" and also
        // "assets/uimap.unity3d". One matching prefix is enough.
        bundle.builtin =
            std::any_of(builtin.begin(), builtin.end(),
                        [&](const std::string& prefix) { return name.starts_with(prefix); });
        // Bundles are added in order of name. This empties the entries of the map, so nothing may
        // read them after this loop.
        spec.bundles.push_back(std::move(bundle));
    }
    return spec;
}
