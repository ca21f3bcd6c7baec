/*
 * Packs content folders into releases and reads the results back with the engine and startup
 * classes. The example release is followed through its version file, manifest, sizes, built-in
 * folder, scripts and startup manifest; the other tests cover repeated packing, patches on an
 * earlier release, refusals and a release without a key. Where files must stay the same, whole
 * folder trees are compared byte by byte. AssetBundleFileInfo, BuiltinResEncrypt and
 * StartupManifest are used through static calls, so a check reads what the last parse or SetKey
 * left behind, and the order of those calls matters.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <unistd.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"

#include "app/pack/ReleasePacker.h"
#include "startup/release/AssetBundleFileInfo.h"
#include "startup/release/BuildSettings.h"
#include "startup/release/BuiltinResEncrypt.h"
#include "startup/release/EncryptTool.h"
#include "startup/release/ResourceVersionFile.h"
#include "startup/release/StartupManifest.h"
#include "tests/support/ClientState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// VELDOR_TEST_DATA has to be set before the tests run: getenv gives null otherwise, and a path
// cannot be built from that.
fs::path ExampleContent() {
    return fs::path(std::getenv("VELDOR_TEST_DATA")) / "release-example";
}

// An unreadable file yields a marker text, so a comparison fails with something readable in its
// message and the file is not taken for an empty one.
std::string Text(const fs::path& path) {
    return engine::ReadFileText(path.string()).value_or("<missing>");
}

// Unlike Text, this gives the same empty result for an unreadable file and for an empty one.
std::vector<uint8_t> Bytes(const fs::path& path) {
    return engine::ReadFileBytes(path.string()).value_or(std::vector<uint8_t>{});
}

// Every file under dir with its bytes, to compare trees.
std::map<std::string, std::vector<uint8_t>> Tree(const fs::path& dir) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            // The key is the path relative to dir with forward slashes, so trees under different
            // roots compare equal when their content does. Folders get no entry, so an empty
            // folder makes no difference.
            files[fs::relative(entry.path(), dir).generic_string()] = Bytes(entry.path());
        }
    }
    return files;
}

class ReleasePackerTest : public ::testing::Test {
protected:
    ReleasePackerTest() : m_packer(m_settings) {}

    // For packs that must succeed: a refusal is recorded with its reason and an empty result is
    // returned, so the test runs on. Tests that expect a refusal call m_packer.Pack themselves. A
    // base names the earlier release that a patch builds on.
    PackResult Pack(const fs::path& content, const fs::path& out,
                    std::optional<fs::path> base = std::nullopt) {
        std::string error;
        auto result = m_packer.Pack(content, out, base, &error);
        EXPECT_TRUE(result) << error;
        return result.value_or(PackResult{});
    }

    // Gives a test content it may edit without touching the shared example. It works once per
    // test, since fs::copy without an overwrite option fails on files that already exist.
    fs::path CopyOfExample() {
        const fs::path copy = m_dir.path() / "content";
        fs::copy(ExampleContent(), copy, fs::copy_options::recursive);
        return copy;
    }

    // The manifest is an asset inside a bundle called "Android", like the folder it lies in.
    static std::shared_ptr<engine::BundleManifest> ReadManifest(const fs::path& serverDir) {
        auto bundle = engine::AssetBundle::LoadFromFile((serverDir / "Android").string());
        EXPECT_TRUE(bundle);
        if (!bundle) {
            return nullptr;
        }
        auto manifest = bundle->LoadAsset<engine::BundleManifest>(
            engine::BundleManifest::kAssetName, engine::AssetType::Manifest);
        // The manifest is handed out after its bundle is unloaded, so it must be usable without
        // it.
        bundle->Unload(false);
        return manifest;
    }

    testsupport::ClientState m_state;
    testsupport::LogCapture m_log;
    testsupport::TempDir m_dir;
    // Declared before m_packer, because members are built in the order of their declaration and
    // the packer's constructor takes the settings.
    BuildSettings m_settings;
    ReleasePacker m_packer;
};

TEST_F(ReleasePackerTest, ExampleReleaseReadsBackExactly) {
    const fs::path out = m_dir.path() / "release";
    const PackResult result = Pack(ExampleContent(), out);
    const fs::path server = out / "server/veldor2020/1/Android";
    EXPECT_EQ(result.serverDir, server);

    // Version file: the manifest bundle's hash and both CRCs, as the client checks them.
    ResourceVersionFile version;
    ASSERT_EQ(ResourceVersionFile::Parse(Text(server / "res_version"), &version),
              ResourceVersionFile::Result::Ok);
    auto manifestBundle = engine::AssetBundle::LoadFromFile((server / "Android").string());
    auto sizeBundle = engine::AssetBundle::LoadFromFile((server / "res_sizecfg").string());
    ASSERT_TRUE(manifestBundle && sizeBundle);
    EXPECT_EQ(version.manifestHash, manifestBundle->contentHash());
    EXPECT_EQ(version.manifestCrc, manifestBundle->crc());
    EXPECT_EQ(version.sizeFileCrc, sizeBundle->crc());
    EXPECT_EQ(version.patchVersion, "1.0.0");
    EXPECT_FALSE(version.downloadWhenNeed);

    // Manifest: every bundle, its hash as the file carries it, its dependencies and variants.
    const auto manifest = ReadManifest(server);
    ASSERT_TRUE(manifest);
    // ElementsAre checks the order too, so the manifest has to list its bundles sorted. Script
    // folders become bundles in lower case: scripts/Game/UI/Login.lua ends up in
    // assets/script/game/ui.unity3d.
    EXPECT_THAT(
        manifest->GetAllAssetBundles(),
        testing::ElementsAre("assets/audios/login.unity3d", "assets/effects/hit.unity3d",
                             "assets/models/hero.hd.unity3d", "assets/models/hero.sd.unity3d",
                             "assets/script/game.unity3d", "assets/script/game/ui.unity3d",
                             "assets/script/root.unity3d", "assets/ugui/atlas/common.unity3d",
                             "assets/ugui/prefabs/uilogin.unity3d"));
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        auto bundle = engine::AssetBundle::LoadFromFile((server / name).string());
        ASSERT_TRUE(bundle) << name;
        EXPECT_TRUE(bundle->VerifyContent()) << name;
        EXPECT_EQ(manifest->GetAssetBundleHash(name), bundle->contentHash()) << name;
    }
    EXPECT_THAT(manifest->GetDirectDependencies("assets/ugui/prefabs/uilogin.unity3d"),
                testing::ElementsAre("assets/ugui/atlas/common.unity3d"));
    EXPECT_THAT(
        manifest->GetAllAssetBundlesWithVariant(),
        testing::ElementsAre("assets/models/hero.hd.unity3d", "assets/models/hero.sd.unity3d"));

    // Size file: the byte size of every served bundle.
    AssetBundleFileInfo::ParseSizeFile(sizeBundle.get());
    // A failed parse shows only in GetLastError, so it is asked before the loop dereferences what
    // GetFileInfo returns.
    ASSERT_FALSE(AssetBundleFileInfo::GetLastError());
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        EXPECT_EQ(AssetBundleFileInfo::GetFileInfo(name)->size,
                  static_cast<int64_t>(fs::file_size(server / name)))
            << name;
    }

    // Built-in folder: protected names and bytes that read back through the key text.
    const fs::path builtin = out / "builtin";
    // The key has to be set before any EncryptPath or DecryptBytes below. Its file is read under
    // its plain name, since no protected name can be worked out until the key is known.
    BuiltinResEncrypt::SetKey(Text(builtin / "assets/res_protect_hash"));
    ASSERT_TRUE(BuiltinResEncrypt::enable());
    EXPECT_FALSE(fs::exists(builtin / "assets/res_local_hash")) << "the name is protected";
    std::vector<uint8_t> localHash =
        Bytes(builtin / BuiltinResEncrypt::EncryptPath("assets/res_local_hash"));
    // Deciphers the vector in place, so the text for the parser is made only afterwards.
    BuiltinResEncrypt::DecryptBytes(localHash);
    // The entries from the size file must survive this second parse: the loop below also looks up
    // bundles that were not shipped, and reads an invalid local hash from them.
    AssetBundleFileInfo::ParseLocalHashFile(std::string(localHash.begin(), localHash.end()));
    ASSERT_FALSE(AssetBundleFileInfo::GetLastError());
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        // These prefixes have to agree with what the example content ships. They match five of the
        // nine bundles, three of scripts and two of ugui; the other four are the ones a fresh
        // install must download.
        const bool shipped = name.starts_with("assets/script/") || name.starts_with("assets/ugui/");
        const fs::path stored = builtin / BuiltinResEncrypt::EncryptPath(name);
        // Checked in both directions: a shipped bundle must be there under its protected name, and
        // one that was not shipped must be absent.
        EXPECT_EQ(fs::exists(stored), shipped) << name;
        EXPECT_EQ(AssetBundleFileInfo::GetFileInfo(name)->local.isValid(), shipped) << name;
        if (shipped) {
            std::vector<uint8_t> bytes = Bytes(stored);
            BuiltinResEncrypt::DecryptBytes(bytes);
            auto bundle = engine::AssetBundle::LoadFromMemory(std::move(bytes), name);
            ASSERT_TRUE(bundle) << name;
            // The hash matches the server's manifest only if the deciphered copy is the same
            // bundle, so a client need not fetch again what it was shipped with.
            EXPECT_EQ(bundle->contentHash(), manifest->GetAssetBundleHash(name));
            EXPECT_EQ(AssetBundleFileInfo::GetFileInfo(name)->local, bundle->contentHash());
        }
    }
    // A fresh install downloads exactly the bundles that were not shipped.
    const auto undownloaded = AssetBundleFileInfo::CheckoutUndownloadFiles(manifest.get());
    std::vector<std::string> names;
    for (const auto& entry : undownloaded) {
        names.push_back(entry.first);
    }
    EXPECT_THAT(names, testing::ElementsAre(
                           "assets/audios/login.unity3d", "assets/effects/hit.unity3d",
                           "assets/models/hero.hd.unity3d", "assets/models/hero.sd.unity3d"));

    // Scripts: TEA-enciphered with the script key, under the loader's look-up keys.
    auto ui =
        engine::AssetBundle::LoadFromFile((server / "assets/script/game/ui.unity3d").string());
    ASSERT_TRUE(ui);
    auto login = ui->ReadAssetBytes("login.lua.bytes");
    ASSERT_TRUE(login);
    // Works in place, with the key from the same settings object the packer was built with. The
    // result is compared with the source file, so a script has to come through packing byte for
    // byte.
    EncryptTool::TeaDecrypt(*login, m_settings.scriptKey);
    EXPECT_EQ(std::string(login->begin(), login->end()),
              Text(ExampleContent() / "scripts/Game/UI/Login.lua"));
    auto root = engine::AssetBundle::LoadFromFile((server / "assets/script/root.unity3d").string());
    ASSERT_TRUE(root);
    EXPECT_THAT(root->GetAllAssetNames(), testing::ElementsAre("main.lua.bytes"));

    // The startup manifest points the client at this resource version.
    ASSERT_TRUE(StartupManifest::Deserialize(Text(out / "server/veldor2020/startup_manifest")));
    EXPECT_EQ(StartupManifest::GetResourceVersion("Android", 101, true), 1);
    // The packer's work folder would lie beside the output, named after it and the process id. It
    // must be gone once the release is in place.
    EXPECT_FALSE(fs::exists(m_dir.path() / ("release.tmp-" + std::to_string(::getpid()))));
}

TEST_F(ReleasePackerTest, PackingTwiceGivesTheSameRelease) {
    Pack(ExampleContent(), m_dir.path() / "a");
    Pack(ExampleContent(), m_dir.path() / "b");
    // Names and bytes must agree, so a time stamp or the output path written into any packed file
    // would show up here.
    EXPECT_EQ(Tree(m_dir.path() / "a"), Tree(m_dir.path() / "b"));
}

TEST_F(ReleasePackerTest, PatchReleaseChangesOnlyWhatChanged) {
    const fs::path content = CopyOfExample();
    const fs::path first = m_dir.path() / "v1";
    const PackResult v1 = Pack(content, first);

    // Three edits give three outcomes: a changed script bundle, a new effects bundle and a removed
    // model variant. Each stream is a temporary and closes at once, so the packer sees the
    // finished files.
    std::ofstream(content / "scripts/Game/UI/Login.lua", std::ios::app) << "-- fixed\n";
    fs::create_directories(content / "assets/effects/new.unity3d");
    std::ofstream(content / "assets/effects/new.unity3d/spark.bytes") << "spark";
    fs::remove_all(content / "assets/models/hero.sd.unity3d");
    std::string json = Text(content / "release.json");
    // The searched text is 20 characters long, quotes, colon and space included, and so is its
    // replacement. If the example wrote the setting in another way, find would return npos and
    // replace would throw.
    json.replace(json.find("\"resourceVersion\": 1"), 20, "\"resourceVersion\": 2");
    std::ofstream(content / "release.json", std::ios::trunc) << json;

    const fs::path second = m_dir.path() / "v2";
    const PackResult v2 = Pack(content, second, first);
    std::map<std::string, std::string> changes;
    for (const PackedBundle& bundle : v2.bundles) {
        changes[bundle.name] = bundle.change;
    }
    // A bundle missing from the result would read as an empty text here and fail the comparison.
    EXPECT_EQ(changes["assets/script/game/ui.unity3d"], "changed");
    EXPECT_EQ(changes["assets/effects/new.unity3d"], "new");
    EXPECT_EQ(changes["assets/script/root.unity3d"], "same");
    EXPECT_EQ(changes["assets/ugui/prefabs/uilogin.unity3d"], "same");
    EXPECT_THAT(v2.removed, testing::ElementsAre("assets/models/hero.sd.unity3d"));

    // The shipped built-in folder and the earlier version stay exactly as they were.
    EXPECT_EQ(Tree(second / "builtin"), Tree(first / "builtin"));
    EXPECT_EQ(Tree(second / "server/veldor2020/1"), Tree(first / "server/veldor2020/1"));
    const auto manifest = ReadManifest(second / "server/veldor2020/2/Android");
    ASSERT_TRUE(manifest);
    // Leaves out the one bundle that was edited and the one that was removed. The rest must keep
    // their version 1 hashes.
    for (const PackedBundle& bundle : v1.bundles) {
        if (bundle.name != "assets/script/game/ui.unity3d" &&
            bundle.name != "assets/models/hero.sd.unity3d") {
            EXPECT_EQ(manifest->GetAssetBundleHash(bundle.name), bundle.hash) << bundle.name;
        }
    }

    // A patch must move the resource version forward.
    std::string error;
    // The content still says version 2 and the base is now the version 2 release. An equal number
    // is refused as well as a lower one.
    EXPECT_FALSE(m_packer.Pack(content, m_dir.path() / "v3", second, &error));
    EXPECT_THAT(error, testing::HasSubstr("resource version above the earlier 2"));
}

TEST_F(ReleasePackerTest, BadContentIsRefusedAndTheOutputIsUntouched) {
    // A case damages a fresh copy of the example, given to spoil as its content folder, and names
    // a piece of the expected error.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        const char* error;
    };
    // The cases capture this helper by reference, so it has to stay in scope for as long as they
    // run.
    const auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::trunc) << text;
    };
    // The asset given twice lies in scripts/game/ui/LOGIN.lua, which differs from the example's
    // scripts/Game/UI/Login.lua only in case; both come to login.lua.bytes in one bundle. In the
    // control byte case the tab stands raw in the file's path but is written as \x09 in the quoted
    // bundle name.
    const Case cases[] = {
        {"no settings", [](const fs::path& c) { fs::remove(c / "release.json"); }, "release.json"},
        {"bad platform",
         [&](const fs::path& c) {
             write(c / "release.json", R"({"resourceVersion": 1, "platform": "Linux"})");
         },
         "platform"},
        {"unknown setting",
         [&](const fs::path& c) {
             // The valid resourceVersion stays in place, so that only the misspelled second key
             // can cause the refusal.
             write(c / "release.json", R"({"resourceVersion": 1, "resourceVerison": 2})");
         },
         "unknown setting"},
        {"negative version",
         [&](const fs::path& c) { write(c / "release.json", R"({"resourceVersion": -1})"); },
         "resourceVersion"},
        {"loose file", [&](const fs::path& c) { write(c / "assets/ugui/readme.txt", "x"); },
         "*.unity3d"},
        {"nested folder",
         [&](const fs::path& c) { write(c / "assets/ugui/atlas/common.unity3d/sub/x.png", "x"); },
         "files only"},
        {"same asset twice",
         [&](const fs::path& c) { write(c / "scripts/game/ui/LOGIN.lua", "x"); },
         "login.lua.bytes"},
        {"broken template",
         [&](const fs::path& c) { write(c / "assets/effects/hit.unity3d/bad.json", "{"); },
         "bad.json"},
        {"unknown dependency",
         [&](const fs::path& c) {
             // The bundle that has the dependency exists in the example; the one it points to does
             // not.
             write(
                 c / "release.json",
                 R"({"resourceVersion": 1, "dependencies": {"assets/effects/hit.unity3d": ["assets/none.unity3d"]}})");
         },
         "not a bundle"},
        {"not a script", [&](const fs::path& c) { write(c / "scripts/notes.txt", "x"); }, ".lua"},
        // Names the hash and size files cannot hold, each refused with the file that made it.
        {"comma in a bundle name",
         [&](const fs::path& c) { write(c / "assets/ui/a,b.unity3d/x.txt", "x"); },
         "assets/ui/a,b.unity3d/x.txt: Refused bundle name \"assets/ui/a,b.unity3d\": it holds "
         "\",\""},
        {"comma in a script folder",
         [&](const fs::path& c) { write(c / "scripts/a,b/x.lua", "x"); },
         "scripts/a,b/x.lua: Refused bundle name \"assets/script/a,b.unity3d\""},
        {"control byte in a bundle name",
         [&](const fs::path& c) { write(c / "assets/ui/a\tb.unity3d/x.txt", "x"); },
         "assets/ui/a\tb.unity3d/x.txt: Refused bundle name \"assets/ui/a\\x09b.unity3d\": it "
         "holds a control byte"},
        {"bad startup manifest", [&](const fs::path& c) { write(c / "startup_manifest", "[]"); },
         "not a startup manifest"},
    };
    const fs::path out = m_dir.path() / "release";
    const fs::path good = m_dir.path() / "good";
    Pack(ExampleContent(), good);
    // The output already holds a good release, so a refused pack has to leave a real one alone and
    // not merely avoid creating one.
    fs::copy(good, out, fs::copy_options::recursive);
    const auto before = Tree(out);
    for (const Case& c : cases) {
        const fs::path content = m_dir.path() / "content";
        // Damage from the case before would otherwise add up and could be reported in place of the
        // new one.
        fs::remove_all(content);
        fs::copy(ExampleContent(), content, fs::copy_options::recursive);
        c.spoil(content);
        std::string error;
        EXPECT_FALSE(m_packer.Pack(content, out, std::nullopt, &error)) << c.what;
        EXPECT_THAT(error, testing::HasSubstr(c.error)) << c.what;
        EXPECT_EQ(Tree(out), before) << c.what;
    }
    // Only the release folders are left: no temporary folder survives a refusal.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no fixed order, while ElementsAre expects one.
    std::sort(left.begin(), left.end());
    EXPECT_THAT(left, testing::ElementsAre("content", "good", "release"));
}

TEST_F(ReleasePackerTest, AFolderThatIsNotAReleaseIsNeverReplaced) {
    const fs::path out = m_dir.path() / "precious";
    fs::create_directories(out);
    // The folder holds a single unrelated file and nothing of a release, so the packer has to
    // refuse it as an output even though the content is good.
    std::ofstream(out / "notes.txt") << "keep me";
    std::string error;
    EXPECT_FALSE(m_packer.Pack(ExampleContent(), out, std::nullopt, &error));
    EXPECT_THAT(error, testing::HasSubstr("not a packed release"));
    EXPECT_EQ(Text(out / "notes.txt"), "keep me");
}

TEST_F(ReleasePackerTest, WithoutAKeyTheBuiltinFolderIsPlain) {
    const fs::path content = CopyOfExample();
    // Replaces the example's settings as a whole, which leaves the release without a key. The list
    // of built-in prefixes now covers only the atlas folder.
    std::ofstream(content / "release.json", std::ios::trunc)
        << R"({"resourceVersion": 4, "downloadWhenNeed": true, "builtin": ["assets/ugui/atlas/"]})";
    const fs::path out = m_dir.path() / "plain";
    Pack(content, out);
    EXPECT_EQ(Text(out / "builtin/assets/res_protect_hash"), "");
    BuiltinResEncrypt::SetKey("");
    // Name and content are read directly here, without the EncryptPath and DecryptBytes steps that
    // the example release needs.
    AssetBundleFileInfo::ParseLocalHashFile(Text(out / "builtin/assets/res_local_hash"));
    // The list must hold nothing else, so names left in the static table by earlier parsing would
    // fail this check.
    EXPECT_THAT(AssetBundleFileInfo::names(),
                testing::ElementsAre("assets/ugui/atlas/common.unity3d"));
    EXPECT_TRUE(fs::exists(out / "builtin/assets/ugui/atlas/common.unity3d"));
    ResourceVersionFile version;
    // The folder name 4 is the resourceVersion set above. The example release covers the opposite
    // value of downloadWhenNeed.
    ASSERT_EQ(
        ResourceVersionFile::Parse(Text(out / "server/veldor2020/4/Android/res_version"), &version),
        ResourceVersionFile::Result::Ok);
    EXPECT_TRUE(version.downloadWhenNeed);
}

}  // namespace
