// The prompts of the start-up (upgrade, maintenance and its skip code), a killed run, a
// persistent folder that cannot be written, and a whole start against nginx.
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "engine/app/Application.h"
#include "engine/archive/AssetBundle.h"
#include "engine/input/Input.h"

#include "startup/release/BuildSettings.h"
#include "startup/release/StartupManifest.h"
#include "startup/release/TimeSync.h"
#include "startup/sequence/Main.h"
#include "tests/e2e/StartupFixture.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/support/ClientState.h"
#include "world/InputManager.h"

// Runs whole client starts that meet a prompt or a fault. A test changes what the server answers
// or what lies in the persistent folder, lets the client run, then judges it by its exit code, the
// traced events, the log and the files left behind. Starts normally happen inside the test
// process, where a test can tap, press and stop between frames; the killed run is a separate
// process, and the last test swaps in nginx as the server. Where one test starts the client more
// than once, the traced events are those of the latest start, while the server's request counts go
// on adding up.
extern char** environ;

namespace fs = std::filesystem;

namespace e2e {
namespace {

constexpr const char* kPlatform = "Android_brask_qelm";

/// A startup manifest pointing at resource version 3, with the given extras.
std::string Manifest(uint32_t maintenance, int upgradeMinVersion = 0) {
    // Built in a state of its own: the running client's manifest stays as it is.
    testsupport::ClientState scratch;
    // The static manifest is emptied before anything is added, so the text holds just the entries
    // below. A zero argument leaves its entry out altogether instead of adding one with the value
    // zero.
    StartupManifest::CreateEmpty();
    StartupManifest::AddResource("all", 0, 3);
    if (maintenance != 0) {
        // The value is a point in time in whole seconds, on the scale of
        // TimeSync::GetClientTimestamp, not a duration.
        StartupManifest::AddMaintenance(Main::MainVersion, maintenance);
    }
    if (upgradeMinVersion != 0) {
        StartupManifest::AddUpgrade(kPlatform, upgradeMinVersion, "https://example.com/get");
    }
    return StartupManifest::Serialize();
}

class StartupFlow : public StartupTest {
public:
    // The release is packed before each test body, so packed() has a value there. A test that
    // needs other content writes and packs again.
    StartupFlow() {
        WriteContent();
        Pack();
    }
    // Read from the trace, so boxes that have already closed are included, in the order they were
    // shown. A countdown adds one entry for each new box.
    std::vector<std::string> BoxContents() const {
        std::vector<std::string> contents;
        for (const auto& e : Events("msgbox_shown")) {
            contents.push_back(e["content"]);
        }
        return contents;
    }
    // The touch begins and ends in separate frames, so the client gets a tick with the finger down
    // and one with it lifted. A failed assertion here returns from Tap alone; the calling test
    // carries on.
    void Tap(int digit) {
        const std::optional<glm::vec2> at = InputManager::GridDigitScreenPosition(digit);
        ASSERT_TRUE(at);
        engine::Input::TouchBegin(0, *at);
        client().runtime().Tick();
        engine::Input::TouchEnd(0);
        client().runtime().Tick();
    }
};

TEST_F(StartupFlow, AnUpgradeOpensTheDownloadPageOnOkAndQuitsEitherWay) {
    for (const bool ok : {true, false}) {
        // One above the client's own version is the smallest minimum that asks for an upgrade; the
        // next test covers the equal case.
        ServeStartupManifest(Manifest(0, Main::MainVersion + 1));
        StartClient();
        ASSERT_TRUE(RunUntilMsgbox());
        const nlohmann::json box = Events("msgbox_shown").back();
        EXPECT_EQ(box["content"], "游戏版本过低，是否前往下载最新版本？");
        EXPECT_EQ(box["style"], "ChooseOK");
        EXPECT_EQ(box["countdown"], 10.0);
        Press(ok);
        // The exit code is 1 for both buttons; only the opened page tells them apart.
        EXPECT_EQ(RunUntil(), std::optional<int>(1));
        EXPECT_EQ(
            engine::Application::openedURLs(),
            ok ? std::vector<std::string>{"https://example.com/get"} : std::vector<std::string>{});
        // What the person sees on the phone is in the run's trace too.
        const auto opened = Events("url_opened");
        // Stops the test before opened[0] is read from an empty list. The second pass expects no
        // event although the first had one.
        ASSERT_EQ(opened.size(), ok ? 1u : 0u);
        if (ok) {
            EXPECT_EQ(opened[0]["url"], "https://example.com/get");
        }
        // The next pass serves its own manifest, so the answer of this one is dropped first.
        server().ClearFaults();
    }
}

TEST_F(StartupFlow, AMinimumVersionEqualToTheClientsAsksNothing) {
    ServeStartupManifest(Manifest(0, Main::MainVersion));
    StartClient();
    EXPECT_EQ(RunAnswering(true), 0);
    // Each also holds for an empty list, so this demands no download prompt; it only rules out any
    // other box.
    EXPECT_THAT(BoxContents(), ::testing::Each(::testing::StartsWith("本次更新需要下载")));
}

TEST_F(StartupFlow, MaintenanceCountsDownEverySecondThenStartsAgain) {
    StartClient();
    // The end of the maintenance is taken once the client exists but before it has run a frame, so
    // about eight seconds are left to count down.
    const uint32_t maintenance = TimeSync::GetClientTimestamp() + 8;
    ServeStartupManifest(Manifest(maintenance));
    // The maintenance box has only an exit button, so the boxes must be left alone here; answering
    // each one would not let the countdown reach its end.
    EXPECT_EQ(RunAcceptingDownload(), std::optional<int>(0));
    std::vector<int> remaining;
    const std::regex countdown("游戏维护中，预计<color=#ff0000>(\\d+)秒</color>后开放");
    for (const std::string& content : BoxContents()) {
        std::smatch m;
        // The whole text has to match, which leaves out the download prompt that follows the wait.
        // Group 1 is the number of seconds.
        if (std::regex_match(content, m, countdown)) {
            remaining.push_back(std::stoi(m[1]));
        }
    }
    // A box a second: the stamps are whole seconds rounded and frames do not fall on whole
    // seconds, so now and then a second is skipped, never repeated.
    ASSERT_GE(remaining.size(), 4u);
    // The final 1 may be the second that was skipped, so a countdown ending at 2 passes too.
    EXPECT_LE(remaining.back(), 2);
    int ones = 0;
    for (size_t i = 1; i < remaining.size(); ++i) {
        // Going from 7 to 6 gives 1 and from 7 to 5 gives 2, the one skip allowed. A repeated
        // number would give 0 and fail.
        const int step = remaining[i - 1] - remaining[i];
        EXPECT_TRUE(step == 1 || step == 2) << remaining[i - 1] << " then " << remaining[i];
        ones += step == 1 ? 1 : 0;
    }
    // Skips must stay rare. For 8, 7, 6, 5, 4, 3, 2, 1 there are seven single steps and 14 > 8
    // holds; for 8, 7, 5, 4, 2 there are two, and 4 > 5 fails.
    EXPECT_GT(ones * 2, static_cast<int>(remaining.size()));
    const auto box = Events("msgbox_shown").front();
    ASSERT_EQ(box["buttons"].size(), 1u);
    EXPECT_EQ(box["buttons"][0]["text"], "退出");
    // The sequence starts again from the splash and asks for the manifest again.
    const std::vector<std::string> stages = Stages();
    EXPECT_EQ(std::count(stages.begin(), stages.end(), "start"), 2);
    EXPECT_EQ(std::count(stages.begin(), stages.end(), "restart"), 1);
    EXPECT_EQ(server().RequestCount("/veldor2020/startup_manifest"), 2);
}

TEST_F(StartupFlow, TheSkipCodeTappedInEndsTheWaitAndAWrongOneDoesNot) {
    StartClient();
    // An hour is far more than the test waits for, so the countdown cannot run out and pass for a
    // matched code.
    ServeStartupManifest(Manifest(TimeSync::GetClientTimestamp() + 3600));
    ASSERT_TRUE(RunUntilMsgbox());
    const std::string code = BuildSettings::current().maintenanceSkipCode;
    // The code with its last digit wrong.
    for (size_t i = 0; i < code.size(); ++i) {
        // Maps the last digit to a different one that is still on the grid: 0 becomes 1, 5 becomes
        // 6 and 9 becomes 1.
        Tap(i + 1 < code.size() ? code[i] - '0' : (code[i] - '0') % 9 + 1);
    }
    // Further countdown boxes show that the wait goes on, and give the client frames in which to
    // react to the wrong code before the log is checked.
    RunUntil([&] { return Events("msgbox_shown").size() >= 3; });
    EXPECT_FALSE(Logged(engine::LogType::Warning,
                        "##### Match PIN success for skip maintenance waitting #####"));
    // The right code follows directly on the wrong one, so digits tapped earlier must not spoil
    // the match.
    for (const char digit : code) {
        Tap(digit - '0');
    }
    RunUntil([&] {
        return Logged(engine::LogType::Warning,
                      "##### Match PIN success for skip maintenance waitting #####");
    });
    // The run goes on from there: the download prompt, then the game.
    EXPECT_EQ(RunAcceptingDownload(), std::optional<int>(0));
    EXPECT_THAT(BoxContents().back(), ::testing::StartsWith("本次更新需要下载"));
}

/// Reads every "name,hash" line of the persistent hash file.
std::vector<std::pair<std::string, std::string>> HashLines(const std::string& text) {
    // Pairs in file order, not a map, so a name listed twice stays visible to the caller.
    std::vector<std::pair<std::string, std::string>> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The line is split at its first comma; a line without one is skipped.
        const size_t comma = line.find(',');
        if (comma != std::string::npos) {
            lines.emplace_back(line.substr(0, comma), line.substr(comma + 1));
        }
    }
    return lines;
}

TEST_F(StartupFlow, ARunKilledDuringTheDownloadsKeepsWhatItRecordedAndTheNextCompletes) {
    // Slows each bundle so that downloads are still under way when the hash file is first written.
    server().AddFault(PathMatch::Suffix, ".unity3d",
                      ResourceFault::Delay(std::chrono::milliseconds(400)));
    const std::string host = "127.0.0.1:" + std::to_string(server().port());
    const std::string persistent = persistentDir().string();
    const std::string builtin = builtinDir().string();
    const std::string trace = traceFile().string();
    // The run needs a process of its own because SIGKILL would take the test down with it. It
    // shares the test's folders and trace file, so the fixture's readers work on it.
    std::vector<std::string> args = {VELDOR_EXECUTABLE, "run",      "--resource-host", host,
                                     "--persistent",    persistent, "--builtin",       builtin,
                                     "--answer",        "ok",       "--trace",         trace,
                                     "--seconds",       "60"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        // The pointers lead into the strings of args, which must not change or go away before the
        // spawn. The null entry added afterwards ends the list, as posix_spawn requires.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The first hash file is the signal to kill: something is recorded by then, and more is still
    // to come. The deadline keeps a stuck run from hanging the test.
    while (Events("hash_file_written").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL cannot be caught, so the run gets no chance to finish a file or tidy up.
    kill(pid, SIGKILL);
    int status = 0;
    // Once the process has been reaped, the trace and the folder no longer change while they are
    // read below.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
    const size_t writtenBeforeKill = Events("bundle_written").size();
    // Proves that the kill landed in the middle of the downloads; otherwise the checks below would
    // say nothing about an interrupted run.
    ASSERT_LT(writtenBeforeKill, packed().bundles.size());

    // Every bundle the hash file records is there and is exactly that version.
    const auto recorded = HashLines(ReadPersistent("assets/res_persistent_hash"));
    ASSERT_FALSE(recorded.empty());
    for (const auto& [name, hash] : recorded) {
        std::string why;
        EXPECT_TRUE(engine::AssetBundle::LoadFromFile((persistentDir() / name).string(),
                                                      engine::Hash128::Parse(hash), &why))
            << name << ": " << why;
    }
    // No half-written file is left under a bundle's name.
    for (const auto& entry : fs::recursive_directory_iterator(persistentDir() / "assets")) {
        // Only names ending in .unity3d are held to this; a partial file under another name is
        // allowed.
        if (entry.is_regular_file() && entry.path().extension() == ".unity3d") {
            std::string why;
            EXPECT_TRUE(engine::AssetBundle::LoadFromFile(entry.path().string(), &why))
                << entry.path() << ": " << why;
        }
    }

    server().ClearFaults();
    StartClient();
    ASSERT_EQ(RunAnswering(true), 0);
    std::vector<std::string> again;
    for (const auto& e : Events("bundle_written")) {
        again.push_back(e["name"]);
    }
    for (const auto& [name, hash] : recorded) {
        EXPECT_THAT(again, ::testing::Not(::testing::Contains(name)));
    }
    // A bundle stored after the last hash file was written counts as missing and is fetched again.
    // With seven bundles and two recorded, five must be written now.
    EXPECT_EQ(again.size() + recorded.size(), packed().bundles.size());
}

TEST_F(StartupFlow, AFolderThatCannotTakeTheBundlesStopsWith503AndLosesNothing) {
    // "assets" is a file, so nothing can be written under it.
    std::ofstream(persistentDir() / "assets") << "keep me";
    StartClient();
    // A process's exit status keeps only the low eight bits, so 503 arrives as 503 - 256 = 247.
    // The full code is read from Main::status() below.
    EXPECT_EQ(RunAnswering(true), 503 % 256);
    EXPECT_EQ(Main::status().stopCode, 503);
    EXPECT_EQ(BoxContents().back(),
              "存储空间不足或无存储文件权限\n(请检查设备后再重启游戏)\n错误码：503");
    EXPECT_EQ(ReadPersistent("assets"), "keep me");
}

TEST_F(StartupFlow, TheRepairClearsAFolderWhereAFileBelongsAndTheNextStartCompletes) {
    for (const char* file : {"assets/res_persistent_hash", "assets/audios/login.unity3d"}) {
        fs::remove_all(persistentDir());
        // The folder is given a child because a plain remove fails on a folder that is not empty.
        // This call also brings back the persistent folder deleted just above.
        fs::create_directories(persistentDir() / file / "inside");
        StartClient();
        // OK on the download prompt, OK on the repair box, and the box that says it is done.
        EXPECT_EQ(RunAnswering(true), 1) << file;
        EXPECT_FALSE(fs::exists(persistentDir() / file)) << file;
        StartClient();
        EXPECT_EQ(RunAnswering(true), 0) << file;
        EXPECT_TRUE(fs::is_regular_file(persistentDir() / file)) << file;
        EXPECT_TRUE(Logged(engine::LogType::Info, "util says hello"));
    }
}

// Both download modes: a bundle whose file in the persistent folder holds another bundle's
// bytes is fetched again instead of opened as the version the hash file names.
TEST_F(StartupFlow, ACachedBundleHoldingAnotherBundlesBytesIsFetchedAgain) {
    for (const bool whenNeeded : {false, true}) {
        fs::remove_all(persistentDir());
        fs::create_directories(persistentDir());
        WriteContent({{"downloadWhenNeed", whenNeeded}});
        Pack();
        // A first start stores every bundle (when needed, by a start that downloads all).
        if (whenNeeded) {
            // Applies to the first start alone, making it store the bundles although the release
            // was packed for download when needed.
            ServeVersionFile(VersionWithLine(1, "0"));
        }
        StartClient();
        ASSERT_EQ(RunAnswering(true), 0);
        // Brings the packed version file back, so the second start runs in the mode under test.
        server().ClearFaults();
        // The replacement is a well-formed bundle, so merely opening it would succeed; only a
        // comparison with the recorded hash exposes it.
        fs::copy_file(persistentDir() / "assets/script/root.unity3d",
                      persistentDir() / "assets/script/game.unity3d",
                      fs::copy_options::overwrite_existing);
        const std::string gamePath = ServerPath("assets/script/game.unity3d");
        // Requests add up over both passes, so the check below looks at the difference.
        const int fetchedBefore = server().RequestCount(gamePath);
        // The first start logged the same greeting; clearing the log ties the later match to the
        // second start.
        m_log.Clear();
        StartClient();
        EXPECT_EQ(RunAnswering(true), 0) << "download when needed: " << whenNeeded;
        EXPECT_TRUE(Logged(engine::LogType::Info, "util says hello"));
        EXPECT_EQ(server().RequestCount(gamePath), fetchedBefore + 1);
        const std::vector<nlohmann::json> written = Events("bundle_written");
        // With download when needed the bundle is fetched but not stored, so there is one more
        // request and no write event.
        EXPECT_EQ(written.size(), whenNeeded ? 0u : 1u);
    }
}

TEST_F(StartupFlow, TheHashFileLosesLinesTheManifestNoLongerNames) {
    StartClient();
    ASSERT_EQ(RunAnswering(true), 0);
    // The first added line starts with a UTF-8 byte order mark: taken literally it names no packed
    // bundle, and without the mark it lists root twice. The second names a bundle that was never
    // packed. Each hash is padded to 32 digits.
    std::ofstream(persistentDir() / "assets/res_persistent_hash", std::ios::app)
        << "\xEF\xBB\xBF"
        << "assets/script/root.unity3d," << std::string(31, '0') << "1\n"
        << "assets/gone.unity3d," << std::string(31, '0') << "2\n";
    // A patch that changes one bundle, so the hash file is written again.
    WriteContent({{"resourceVersion", 4}});
    WriteFile("scripts/Game/UI/Login.lua", "return { changed = true }\n");
    Pack(true);
    StartClient();
    ASSERT_EQ(RunAnswering(true), 0);
    std::set<std::string> listed;
    for (const auto& [name, hash] : HashLines(ReadPersistent("assets/res_persistent_hash"))) {
        EXPECT_TRUE(listed.insert(name).second) << name << " twice";
        EXPECT_NE(Bundle(name), nullptr) << name;
    }
    // With no name twice and none unknown, an equal count means the file lists exactly the packed
    // bundles.
    EXPECT_EQ(listed.size(), packed().bundles.size());
}

TEST_F(StartupFlow, HugeSizesAddUpToTheLargestAmountInsteadOfWrapping) {
    // Two bundles of the largest size each.
    std::string sizes;
    // The prefix fits both assets/script/game.unity3d and assets/script/game/ui.unity3d. Two sizes
    // of 2^63 - 1 would wrap to -2 in 64 bits.
    for (const PackedBundle& b : packed().bundles) {
        sizes += b.name + "," +
                 (b.name.starts_with("assets/script/game") ? "9223372036854775807"
                                                           : std::to_string(b.size)) +
                 "\n";
    }
    ServeSizeFile(sizes);
    StartClient();
    ASSERT_TRUE(RunUntilMsgbox());
    // The sum stops at 2^63 - 1 bytes; divided by 2^20 and rounded to one decimal, that is 2^43 =
    // 8796093022208.0 MB.
    EXPECT_EQ(BoxContents().back(),
              "本次更新需要下载<color=#ff0000>8796093022208.0MB</color>资源\n"
              "(推荐在wifi环境下进行更新)");
    EXPECT_EQ(Main::status().downloadTotalBytes, INT64_MAX);
    Press(false);
    EXPECT_EQ(RunUntil(), std::optional<int>(1));
}

TEST_F(StartupFlow, BundleNamesWithASpacePercentHashOrQuestionMarkAreFetched) {
    // Each odd character means something in a URL: a bare # or ? would cut the path short, and an
    // unescaped %20 would reach the server as a space.
    WriteClip("assets/audios/a b%20c#d?e.unity3d/odd.wav");
    Pack();
    ASSERT_NE(Bundle("assets/audios/a b%20c#d?e.unity3d"), nullptr);
    StartClient();
    EXPECT_EQ(RunAnswering(true), 0);
    // Comparing bytes with the server tree shows that the right file came back, not just that some
    // answer did.
    EXPECT_EQ(ReadPersistent("assets/audios/a b%20c#d?e.unity3d"),
              ReadRelease("server" + ServerPath("assets/audios/a b%20c#d?e.unity3d")));
    EXPECT_TRUE(Logged(engine::LogType::Info, "util says hello"));
}

TEST_F(StartupFlow, AWholeStartAgainstNginx) {
    httptest::NginxServer nginx;
    const fs::path tree = releaseDir() / "server";
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            // Each file keeps its path relative to the server tree, so the client asks nginx for
            // the same paths as the development server.
            nginx.Publish(fs::relative(entry.path(), tree).string(), bytes);
        }
    }
    ASSERT_TRUE(nginx.Start());
    const std::string url = nginx.Url("");
    StartClient(
        [&](ClientOptions& o) { o.resourceHost = url.substr(std::string("http://").size()); });
    EXPECT_EQ(RunAnswering(true), 0);
    EXPECT_EQ(Events("bundle_written").size(), packed().bundles.size());
    EXPECT_TRUE(Logged(engine::LogType::Info, "util says hello"));
}

}  // namespace
}  // namespace e2e
