// Whole starts against the development resource server: first start, later starts, patches.
#include <fstream>
#include <functional>
#include <optional>

#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/archive/AssetBundle.h"
#include "engine/scene/GameObject.h"

#include "bundles/AssetBundleManager.h"
#include "startup/sequence/BootstrapChunk.h"
#include "startup/sequence/Main.h"
#include "tests/e2e/StartupFixture.h"
#include "ui/UIManager.h"
#include "ui/UIMsgbox.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

namespace e2e {
namespace {

// Follows whole starts from the first download to a running game, then repeats them on the same
// persistent folder to see what a later start, a patch or a spoiled cache fetches again. The
// fixture packs a release and each test drives the client to its end, checking the trace for
// order, the server's counts for traffic and the log for proof that the scripts ran. Recorded
// wrapper events are static and outlive a client, so they are cleared before a second start is
// judged. Two tests need no client and check text building alone. This list is the full set of
// bundles a first start stores.
const char* const kDownloadable[] = {
    "assets/audios/login.unity3d",   "assets/effects/hit.unity3d",
    "assets/models/box.unity3d",     "assets/script/game.unity3d",
    "assets/script/game/ui.unity3d", "assets/script/lua/common.unity3d",
    "assets/script/root.unity3d",
};

/// Remembers the start-up events the common wrapper is sent.
class WrapperRecorder : public engine::Behaviour {
    ENGINE_COMPONENT(WrapperRecorder)

public:
    // Static, so the list can still be read after the client and its component are gone.
    static inline std::vector<std::string> events;
    bool ReceiveMessage(std::string_view method, const std::any& arg) override {
        // An argument leaves a visible suffix, so expecting plain "OnGameStart" also checks that
        // the message was sent without one.
        events.push_back(std::string(method) + (arg.has_value() ? "(arg)" : ""));
        return true;
    }
};
ENGINE_DEFINE_COMPONENT(WrapperRecorder, engine::Behaviour)

class StartupRun : public StartupTest {
protected:
    StartupRun() {
        WriteContent();
        Pack();
        // Events of an earlier test in the same process would otherwise still be in the list.
        WrapperRecorder::events.clear();
    }
    void StartWithWrapper() {
        StartClient([](ClientOptions& options) {
            // The client calls this hook to obtain its wrapper object; the recorder on it then
            // receives the start-up messages.
            options.makeCommonWrapper = [] {
                engine::GameObject* wrapper = engine::GameObject::Create("CommonWrapper");
                wrapper->AddComponent<WrapperRecorder>();
                return wrapper;
            };
        });
    }
    // Counts requests for bundle files only; the version file, the manifests and the size file do
    // not end in .unity3d. The figure covers all starts since the server came up, so callers
    // compare it with an earlier one.
    int BundleRequests() {
        int n = 0;
        for (const auto& [path, count] : server().RequestCounts()) {
            if (path.ends_with(".unity3d")) {
                n += count.requests;
            }
        }
        return n;
    }
};

TEST_F(StartupRun, FirstStartAsksDownloadsEveryBundleAndStartsTheGame) {
    StartWithWrapper();
    // Stops at the prompt so that it can be inspected as the only box so far, before anything is
    // accepted.
    ASSERT_TRUE(RunUntilMsgbox());
    const auto prompt = Events("msgbox_shown");
    ASSERT_EQ(prompt.size(), 1u);
    EXPECT_EQ(prompt[0]["title"], "提示");
    EXPECT_EQ(prompt[0]["style"], "ChooseOK");
    EXPECT_THAT(prompt[0]["content"].get<std::string>(),
                ::testing::StartsWith("本次更新需要下载<color=#ff0000>"));
    Press(true);
    const std::optional<int> code = RunUntil();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);

    std::vector<std::string> written;
    for (const auto& e : Events("bundle_written")) {
        written.push_back(e["name"]);
        const PackedBundle* packedBundle = Bundle(e["name"]);
        ASSERT_NE(packedBundle, nullptr);
        EXPECT_EQ(e["hash"], packedBundle->hash.ToString());
        // What was written opens as exactly the packed version.
        std::string why;
        // Passing the packed hash makes the load fail for a valid bundle of another version too.
        EXPECT_TRUE(engine::AssetBundle::LoadFromFile(
            (persistentDir() / e["name"].get<std::string>()).string(), packedBundle->hash, &why))
            << why;
    }
    // The order of the downloads is left open; the set must match exactly, with nothing missing,
    // extra or written twice.
    EXPECT_THAT(written, ::testing::UnorderedElementsAreArray(kDownloadable));
    const std::string hashFile = ReadPersistent("assets/res_persistent_hash");
    for (const char* name : kDownloadable) {
        EXPECT_NE(hashFile.find(std::string(name) + "," + Bundle(name)->hash.ToString()),
                  std::string::npos)
            << name;
    }
    // Here the order counts: both hash files and the version file come before the bundle manifest,
    // and scripts start only after the script, audio and effect bundles are loaded.
    EXPECT_THAT(Stages(),
                ElementsAre("start", "screens", "manifest", "hash_files", "version_file",
                            "bundle_manifest", "download_prompt", "downloads", "bundle_loading",
                            "script_bundles", "audio_bundles", "effect_bundles", "script_start"));
    // The two OnFullRes messages frame the downloads; a start that downloads nothing goes without
    // them.
    EXPECT_THAT(WrapperRecorder::events,
                ElementsAre("OnGameStart", "OnFullResLoadStart", "OnFullResLoadFinish",
                            "OnFirstSceneLoadStart"));
    // Logged with the values handed over at start: 101, 21042 and 0.7 are the same numbers the
    // bootstrap chunk test finds in the generated text, and the empty brackets stand where no
    // defines are set.
    EXPECT_TRUE(Logged(engine::LogType::Info, "game started: 101 21042 1.0.3 127.0.0.1:" +
                                                  std::to_string(server().port()) +
                                                  " veldor2020 0.7 []"));
    EXPECT_TRUE(Logged(engine::LogType::Info, "util says hello"));
    EXPECT_TRUE(Logged(engine::LogType::Info, "common says hi"))
        << "a bundle in a subfolder of assets/script/ is found under its dotted path";
    EXPECT_TRUE(Main::isScriptReady());
    EXPECT_TRUE(Main::isReady());
    // Every file took at least a tenth of a second, so the two-bar view showed it.
    for (const auto& d : Main::status().downloads) {
        EXPECT_GE(d.seconds, 0.1) << d.name;
    }
    // Only the script, audio and effect bundles load at start-up.
    const auto& loaded = AssetBundleManager::loadedAssetBundleKeys();
    // The model bundle was downloaded and stored like the others, but nothing has opened it yet.
    EXPECT_THAT(loaded, ::testing::Not(::testing::Contains("assets/models/box.unity3d")));
    EXPECT_THAT(loaded, ::testing::Contains("assets/script/game/ui.unity3d"));
}

TEST(StartupSearchNames, ScriptBundlesAreRegisteredUnderTheirPathWithDots) {
    const std::pair<const char*, const char*> cases[] = {
        {"assets/script/root.unity3d", "root"},
        {"assets/script/game.unity3d", "game"},
        {"assets/script/lua/common.unity3d", "lua.common"},
        {"assets/script/game/ui/login.unity3d", "game.ui.login"},
    };
    for (const auto& [bundle, search] : cases) {
        // The assets/script/ prefix and the .unity3d ending fall away and the remaining slashes
        // become dots, so assets/script/lua/common.unity3d gives lua.common.
        EXPECT_EQ(Main::ScriptSearchName(bundle), search) << bundle;
    }
}

TEST_F(StartupRun, ManyDownloadsWriteTheHashFileAboutOnceASecondAndAfterTheLast) {
    // Together with the seven usual bundles this makes 44 downloads, enough to spread over several
    // hash file writes.
    constexpr int kModels = 37;
    for (int i = 0; i < kModels; ++i) {
        // A folder whose name ends in .unity3d is packed as one bundle, so each pass adds one.
        WriteFile("assets/models/m" + std::to_string(i) + ".unity3d/m.json",
                  R"({"name": "m", "components": []})");
    }
    Pack();
    StartClient();
    ASSERT_EQ(RunAnswering(true), 0);
    const auto writes = Events("hash_file_written");
    ASSERT_FALSE(writes.empty());
    // The last write must already count all 44 files; otherwise the bundles finished after it
    // would be fetched again by the next start.
    EXPECT_EQ(writes.back()["downloaded"], kModels + static_cast<int>(std::size(kDownloadable)));
    // At most one write a second over the downloads, and the last one after the last file.
    const double span = writes.back()["realtime"].get<double>() -
                        Events("bundle_written").front()["realtime"].get<double>();
    // Two writes are allowed on top of one per second, for the two ends of the span. A span of 5.5
    // seconds permits at most 7 writes, since 7 <= 7.5.
    EXPECT_LE(static_cast<double>(writes.size()), span + 2.0);
    // The last write is left out because it follows the last file, however soon after the previous
    // write that is. With two writes or fewer the loop checks nothing.
    for (size_t i = 1; i + 1 < writes.size(); ++i) {
        EXPECT_GT(writes[i]["realtime"].get<double>() - writes[i - 1]["realtime"].get<double>(),
                  1.0);
    }
}

TEST_F(StartupRun, AStopCheckWithoutAnErrorDoesNothing) {
    StartClient();
    // Creating the client may log lines of its own; from here on the log shows only what the two
    // checks do.
    m_log.Clear();
    // A missing error and an empty one both count as no error, whichever way the last flag is set.
    // The 91 must not turn up as the stop code.
    EXPECT_FALSE(Main::CheckStartupError(std::nullopt, "x", 91, false));
    EXPECT_FALSE(Main::CheckStartupError(std::string(), "x", 91, true));
    EXPECT_TRUE(m_log.lines().empty());
    EXPECT_EQ(Main::status().stopCode, 0);
    EXPECT_FALSE(UIManager::IsShow(UIMsgbox::StaticType().name));
}

TEST_F(StartupRun, LaterStartsDownloadNothingAndAPatchOnlyWhatChanged) {
    StartWithWrapper();
    ASSERT_EQ(RunAnswering(true), 0);
    const int firstRequests = BundleRequests();
    EXPECT_EQ(firstRequests, static_cast<int>(std::size(kDownloadable)));

    // The recorder's list is static and still holds the first start's messages.
    WrapperRecorder::events.clear();
    StartWithWrapper();
    ASSERT_EQ(RunAnswering(true), 0);
    EXPECT_TRUE(Events("msgbox_shown").empty());
    EXPECT_TRUE(Events("bundle_written").empty());
    // The count runs on across starts, so an unchanged figure means that not one bundle was
    // requested again.
    EXPECT_EQ(BundleRequests(), firstRequests);
    EXPECT_THAT(WrapperRecorder::events, ElementsAre("OnGameStart", "OnFirstSceneLoadStart"));

    // Only this script changes, so of all the bundles only the one that holds it gets a new hash.
    WriteFile("scripts/Game/Util.lua",
              "local U = {}\nfunction U.Hello() return 'patched' end\nreturn U\n");
    WriteFile("release.json", R"({"resourceVersion": 4, "platform": "Android",
                                  "patchVersion": "1.0.4", "builtin": []})");
    // Packed as a patch of the earlier release, while the persistent folder keeps the bundles and
    // hashes of the first start.
    Pack(/*patch=*/true);
    StartClient();
    ASSERT_EQ(RunAnswering(true), 0);
    std::vector<std::string> written;
    for (const auto& e : Events("bundle_written")) {
        written.push_back(e["name"]);
    }
    // Exactly one bundle is written; the rest still match their recorded hashes. The log line
    // below shows that the new bytes are also the ones that run.
    EXPECT_THAT(written, ElementsAre("assets/script/game.unity3d"));
    EXPECT_TRUE(Logged(engine::LogType::Info, "util says patched"));
}

// The bundle cache holds the bundle manifest and the size file between runs; a copy there
// that is no good is fetched again in the same run, instead of failing this run (or every
// run, for a copy that cannot even be removed by the repair).
TEST_F(StartupRun, ABadCachedManifestOrSizeFileIsFetchedAgainInTheSameRun) {
    struct Case {
        const char* name;
        const char* file;  // the cached copy's folder starts with this
        std::function<void(const fs::path&)> spoil;
    };
    const auto corrupt = [](const fs::path& copy) {
        // Opening for both reading and writing keeps the file from being truncated: the first
        // seven bytes are overwritten and the rest stays, so a longer file keeps its size.
        std::ofstream(copy, std::ios::binary | std::ios::in | std::ios::out) << "garbage";
    };
    const Case cases[] = {
        {"corrupt bundle manifest", "Android", corrupt},
        {"corrupt size file", "res_sizecfg", corrupt},
        {"a folder in place of the bundle manifest", "Android",
         [](const fs::path& copy) {
             // A folder with something in it takes the file's place, so neither reading it nor a
             // plain remove works.
             fs::remove(copy);
             fs::create_directories(copy / "left-over");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing, so the cache holds only the copies made by the start
        // below.
        fs::remove_all(persistentDir());
        StartClient();
        ASSERT_EQ(RunAnswering(true), 0);
        // The request count is taken after the good start, so the comparison at the end sees only
        // the fetch caused by the spoiled copy.
        const std::string path = ServerPath(c.file);
        const int fetched = server().RequestCount(path);
        std::optional<fs::path> copy;
        for (const auto& entry :
             fs::recursive_directory_iterator(persistentDir() / "BundleCache")) {
            // A cached copy is known by its folder, named after the file and a dash, as in
            // Android- followed by more text. The dash keeps longer names with the same beginning
            // from matching.
            if (entry.is_regular_file() &&
                entry.path().parent_path().filename().string().starts_with(std::string(c.file) +
                                                                           "-")) {
                copy = entry.path();
            }
        }
        ASSERT_TRUE(copy);
        c.spoil(*copy);

        m_log.Clear();
        StartClient();
        // The run must recover by itself and still end with 0, without a repair or another start.
        EXPECT_EQ(RunAnswering(true), 0);
        EXPECT_EQ(server().RequestCount(path), fetched + 1);
        // For the folder case this also shows that the folder was cleared away and a real file put
        // back.
        EXPECT_TRUE(fs::is_regular_file(*copy));
        bool warned = false;
        for (const auto& line : log().lines()) {
            warned = warned || (line.type == engine::LogType::Warning &&
                                line.message.find("is refused and removed") != std::string::npos);
        }
        EXPECT_TRUE(warned);
    }
}

TEST_F(StartupRun, RefusingTheDownloadQuitsAndWritesNothing) {
    StartClient();
    ASSERT_TRUE(RunUntilMsgbox());
    Press(false);
    const std::optional<int> code = RunUntil();
    ASSERT_TRUE(code);
    // The same exit code as for a refused upgrade.
    EXPECT_EQ(*code, 1);
    EXPECT_TRUE(Events("bundle_written").empty());
    EXPECT_FALSE(fs::exists(persistentDir() / "assets/res_persistent_hash"));
    // Not one bundle was requested, so downloading begins only after the prompt has been accepted.
    EXPECT_EQ(BundleRequests(), 0);
}

TEST_F(StartupRun, DownloadWhenNeedSkipsThePromptAndLoadsFromTheServer) {
    // The fixture has already packed the default release, so both the content and the release are
    // made again with the override.
    WriteContent({{"downloadWhenNeed", true}});
    Pack();
    StartWithWrapper();
    ASSERT_EQ(RunAnswering(true), 0);
    EXPECT_TRUE(Events("msgbox_shown").empty());
    // Bundles are used straight from the server and not stored, so there is no write event and
    // nothing to announce in a prompt.
    EXPECT_TRUE(Events("bundle_written").empty());
    EXPECT_THAT(WrapperRecorder::events, ElementsAre("OnGameStart", "OnFirstSceneLoadStart"));
    EXPECT_TRUE(Logged(engine::LogType::Info, "util says hello"));
    EXPECT_TRUE(Logged(engine::LogType::Info, "common says hi"))
        << "a bundle in a subfolder of assets/script/ is found under its dotted path";
}

TEST_F(StartupRun, TheMobileDataWarningIsOffByDefault) {
    StartClient();
    // Set after the client has been created but before it runs, so the start's later checks see a
    // mobile connection.
    engine::Application::SetInternetReachability(
        engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    ASSERT_EQ(RunAnswering(true), 0);
    for (const auto& box : Events("msgbox_shown")) {
        // The ordinary download prompt may still appear; only a text that mentions 4G is ruled
        // out.
        EXPECT_EQ(box["content"].get<std::string>().find("4G"), std::string::npos);
    }
}

TEST(BootstrapChunk, IsTheFormatTextByteForByteAndServerTextsStayStrings) {
    BootstrapChunk chunk;
    chunk.patchVersion = "1.2.3";
    chunk.resourceHost = "res.example:8080";
    chunk.startupDefines = "A;B";
    chunk.isBigEndian = false;
    // Compared whole, so the CRLF line ends, the indentation and the trailing spaces count as
    // well. The version numbers, the project folder, 0.7 and fullRes are not set above and come
    // from the chunk's own defaults.
    EXPECT_EQ(chunk.Build(),
              "\r\n"
              "        TestByLocalUrl = nil\r\n"
              "        local m = require('Main')\r\n"
              "        m.startLoadingProcess = 0.7\r\n"
              "        m.mainVersion = 101\r\n"
              "        m.buildVersion = 21042\r\n"
              "        m.resourceVersion = '1.2.3'\r\n"
              "        m.resourceHost = 'res.example:8080'\r\n"
              "        m.projectFolder = 'veldor2020'\r\n"
              "        m.startupDefines = 'A;B'\r\n"
              "        m.isBigEndian = False\r\n"
              "        m.fullRes = 0\r\n"
              "        coroutine.start(m.Main)\r\n"
              "        ");
    chunk.isBigEndian = true;
    EXPECT_NE(chunk.Build().find("m.isBigEndian = True\r\n"), std::string::npos);
    // Quotes, backslashes and line ends are escaped so that a server's text cannot close the Lua
    // string it is placed in. Byte 1 becomes \001 with all three digits because Lua reads up to
    // three: a short \1 followed by the 7 would be read as character 17. The literal is split for
    // a similar reason, as C++ would otherwise take the 7 into \x01.
    EXPECT_EQ(BootstrapChunk::EscapeLuaString("x'); os.exit(1) --\\\n\r\x01"
                                              "7"),
              "x\\'); os.exit(1) --\\\\\\n\\r\\0017");
}

}  // namespace
}  // namespace e2e
