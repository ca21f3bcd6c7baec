// Every stop of the start-up sequence: its error line, its box and what the box's buttons do.
#include <cctype>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"
#include "engine/loop/Time.h"

#include "startup/sequence/Main.h"
#include "tests/e2e/StartupFixture.h"
#include "tests/support/RefusingPort.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

// The box texts are compared exactly, line breaks included. This one says that the version check
// failed and asks to check the network; the next says the same of the resource download.
constexpr const char* kVersionFailed = "版本检测失败，请检查网络连接是否正常";
constexpr const char* kDownloadFailed = "资源下载失败，请检查网络连接是否正常";
// Tells the player that internal files were changed or damaged and that the game must be
// reinstalled. Files shipped with the game cannot be downloaded afresh, so no repair is offered.
constexpr const char* kInternal = "内部文件被修改或损坏，请卸载后重新安装";
// Asks whether to repair unreadable cache files by clearing them all and downloading the patch
// files again. It is the one text here that comes with a choice, and rows using it set repair to
// true.
constexpr const char* kRepair =
    "读取缓存文件出错，是否要修复？\n(将清除所有缓存文件，并重新下载补丁文件)";
// Shown after a repair: the cache is cleared and the game should be restarted.
constexpr const char* kRepaired = "缓存清理完成，请重新启动游戏";
// Blames a lack of storage space or of permission to write, and asks to check the device before
// restarting.
constexpr const char* kStorage = "存储空间不足或无存储文件权限\n(请检查设备后再重启游戏)";

/// Flips the last byte of a stored bundle: its header still names its version, its CRC no
/// longer holds.
void DamageBody(const fs::path& file) {
    // Opening for both reading and writing keeps the content; output alone would cut the file to
    // nothing.
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    io.seekg(-1, std::ios::end);
    const char last = static_cast<char>(io.get());
    // Reading the byte moved the position past it, so the stream goes back by one. A file stream
    // also needs a seek between a read and a write.
    io.seekp(-1, std::ios::end);
    // XOR with a non-zero value changes the byte whatever it was, so the damage never turns out to
    // be a no-op.
    io.put(static_cast<char>(last ^ 0x5a));
}

// Starts each test with a packed release on the server. The helpers are public because the set-up
// functions in the case tables are free lambdas that reach them through a reference.
class StartupFailure : public StartupTest {
public:
    StartupFailure() {
        WriteContent();
        Pack();
    }

    /// The start of a request error for a file of the release's server tree.
    std::string FileUrl(const std::string& file) {
        // Left open at the end, without a closing bracket, because the query follows: callers add
        // "?v=" or "?t=" and stop before the part that changes between runs.
        return "Url(http://127.0.0.1:" + std::to_string(server().port()) + ServerPath(file);
    }
    /// A loopback port that refuses every connection, for the fixture's life.
    int RefusingPort() { return m_refusing.port(); }
    testsupport::RefusingPort m_refusing;
    /// Settings with the start-up's time-outs short, so a stalled server costs a test a
    /// second rather than half a minute.
    std::string ShortLimits() {
        const fs::path file = m_dir.path() / "short-limits.json";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before its path is handed to the client.
        std::ofstream(file) << R"({"fetchTimeoutSeconds": 1, "bundleStallSeconds": 0.5})";
        return file.string();
    }
    /// Runs a first start to its end, so every bundle is current in the persistent folder.
    void CompleteFirstStart() {
        StartClient();
        // A fatal failure only leaves this helper, not the test that called it; FailureTable
        // checks for that after the set-up.
        ASSERT_EQ(RunAnswering(true), 0);
    }

    /// The one error line of the stop, ending in ", errorCode: N".
    std::string StopLine(int code) const {
        // The comma and the space before the number belong to the match, so code 101 does not also
        // pick up a line ending in 1101. The search goes on after a hit to report a second stop
        // line, and an empty result means that none was logged.
        const std::string suffix = ", errorCode: " + std::to_string(code);
        std::string found;
        for (const auto& line : log().lines()) {
            if (line.type == engine::LogType::Error && line.message.ends_with(suffix)) {
                EXPECT_TRUE(found.empty()) << "a second stop line: " << line.message;
                found = line.message;
            }
        }
        return found;
    }
};

// One row of the table: what to break before the client starts, and the stop it must lead to. code
// is both the number in the error line and the status the sequence reports; repair selects which
// kind of box the test expects, since the code alone does not decide it.
struct FailureCase {
    const char* name;
    std::function<void(StartupFailure&)> setUp;
    int code;
    /// The error line starts with this (request errors carry the URL and its time stamp).
    std::function<std::string(StartupFailure&)> logStart;
    const char* message;
    bool repair;
};

// Used for line starts that are known in advance, beside those built from a port, a path or a
// served file.
std::string Fixed(const std::string& text) {
    return text;
}

// 2147483648, one more than a 32-bit int can hold, so the 1 is widened before the shift.
constexpr int64_t k2GiB = int64_t{1} << 31;

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test, so
// "version file's hash line" becomes "version_file_s_hash_line". Two rows that differ only in
// punctuation would end up with the same name, which is not allowed.
std::string TestName(const char* text) {
    std::string name;
    for (const char* p = text; *p != '\0'; ++p) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

// Stops at "?t=" because a time stamp follows. Its signature matches logStart, so the rows for a
// failed manifest request name it directly.
std::string ManifestUrl(StartupFailure& t) {
    return "wrong startup_manifest file: Url(http://127.0.0.1:" +
           std::to_string(t.server().port()) + "/veldor2020/startup_manifest?t=";
}

// The rows roughly follow the start-up sequence. A row breaks a server answer, a file on the
// device or the content of the release, and where the sequence notices it decides the code: a
// failed request and a bad file received in full have different ones, as 501 and 502 do for a
// bundle.
const FailureCase kCases[] = {
    {"manifest request fails",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, "/veldor2020/startup_manifest",
                             ResourceFault::Status(404));
     },
     91, ManifestUrl, kVersionFailed, false},
    {"manifest is not a startup manifest",
     [](StartupFailure& t) { t.ServeStartupManifest("<html>proxy login</html>"); }, 92,
     [](StartupFailure&) { return Fixed("wrong startup_manifest file: <html>proxy login</html>"); },
     kVersionFailed, false},
    {"manifest has text after a zero byte",
     [](StartupFailure& t) {
         // The length of 7 is one zero byte and the six characters of "<html>"; without it the
         // literal would end at the zero and add nothing. The part before the zero is a valid
         // manifest, so the row fails only if the bytes after it are looked at.
         t.ServeStartupManifest(t.ReadRelease("server/veldor2020/startup_manifest") +
                                std::string("\0<html>", 7));
     },
     92, [](StartupFailure&) { return Fixed("wrong startup_manifest file: {"); }, kVersionFailed,
     false},
    {"built-in hash file is broken",
     [](StartupFailure& t) {
         // An output stream does not create folders, so "assets" has to exist first. This hash
         // file belongs to the installation, which is why the box gives no choice to repair.
         fs::create_directories(t.builtinDir() / "assets");
         std::ofstream(t.builtinDir() / "assets/res_local_hash") << "no comma here\n";
     },
     101, [](StartupFailure&) { return Fixed(""); }, kInternal, false},
    {"persistent hash file is broken",
     [](StartupFailure& t) {
         fs::create_directories(t.persistentDir() / "assets");
         // The line has the comma that the built-in row lacks, but "zz" is no hash. The file lies
         // in the persistent folder, can be rebuilt by downloading, and so gets the repair box.
         std::ofstream(t.persistentDir() / "assets/res_persistent_hash") << "assets/x,zz\n";
     },
     102, [](StartupFailure&) { return Fixed(""); }, kRepair, true},
    {"version file request fails",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("res_version"),
                             ResourceFault::Status(500));
     },
     103, [](StartupFailure& t) { return t.FileUrl("res_version?t="); }, kVersionFailed, false},
    {"version file ends with a line feed",
     [](StartupFailure& t) { t.ServeVersionFile(t.VersionFile() + "\n"); }, 201,
     [](StartupFailure& t) { return "wrong version file: " + t.VersionFile() + "\n"; },
     kVersionFailed, false},
    {"version file's hash line is not a hash",
     [](StartupFailure& t) { t.ServeVersionFile(t.VersionWithLine(0, "not-a-hash")); }, 202,
     [](StartupFailure& t) { return "wrong version file: " + t.VersionWithLine(0, "not-a-hash"); },
     kVersionFailed, false},
    {"version file's manifest CRC is not a number",
     [](StartupFailure& t) { t.ServeVersionFile(t.VersionWithLine(3, "12a")); }, 203,
     [](StartupFailure& t) { return "wrong version file: " + t.VersionWithLine(3, "12a"); },
     kVersionFailed, false},
    {"version file's size-file CRC is out of range",
     [](StartupFailure& t) { t.ServeVersionFile(t.VersionWithLine(4, "4294967296")); }, 204,
     [](StartupFailure& t) { return "wrong version file: " + t.VersionWithLine(4, "4294967296"); },
     kVersionFailed, false},
    {"bundle manifest cannot be fetched",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("Android"), ResourceFault::Status(404));
     },
     301, [](StartupFailure&) { return Fixed(""); }, kDownloadFailed, false},
    {"size file cannot be fetched",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("res_sizecfg"),
                             ResourceFault::Status(404));
     },
     401, [](StartupFailure& t) { return t.FileUrl("res_sizecfg?v="); }, kDownloadFailed, false},
    {"size file is not a size file",
     [](StartupFailure& t) { t.ServeSizeFile("assets/script/root.unity3d;12\n"); }, 402,
     [](StartupFailure&) { return Fixed("Invalid size file"); }, kRepair, true},
    {"size file holds a negative size",
     [](StartupFailure& t) {
         // The entry is taken out and put back with -10, so the bundle is still listed exactly
         // once and only the sign of its size is wrong. Leaving it out altogether is the next row,
         // with code 500.
         t.ServeSizeFile(t.SizeFileWithout("assets/script/game.unity3d") +
                         "assets/script/game.unity3d,-10\n");
     },
     402, [](StartupFailure&) { return Fixed("Invalid size file: parse error"); }, kRepair, true},
    {"size file misses a bundle of the manifest",
     [](StartupFailure& t) { t.ServeSizeFile(t.SizeFileWithout("assets/script/game.unity3d")); },
     500, [](StartupFailure&) { return Fixed(""); }, kRepair, true},
    {"manifest names the persistent hash file as a bundle",
     [](StartupFailure& t) { t.ServeManifestNaming("assets/res_persistent_hash"); }, 503,
     [](StartupFailure&) {
         return Fixed(
             "Refused bundle name \"assets/res_persistent_hash\": it is the name of one "
             "of the release's own files");
     },
     kStorage, false},
    {"manifest names a bundle outside the folder, downloading when needed",
     [](StartupFailure& t) {
         // The constructor has already packed a release with the default settings, so the changed
         // content needs a second Pack. The altered manifest is served after that, on top of the
         // new release.
         t.WriteContent({{"downloadWhenNeed", true}});
         t.Pack();
         t.ServeManifestNaming("assets/../x.unity3d");
     },
     503,
     [](StartupFailure&) {
         return Fixed("Refused persistent path \"assets/../x.unity3d\": it contains \"..\"");
     },
     kStorage, false},
    {"bundle download fails",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("assets/script/game.unity3d"),
                             ResourceFault::Status(404));
     },
     501, [](StartupFailure& t) { return t.FileUrl("assets/script/game.unity3d?v="); },
     kDownloadFailed, false},
    {"downloaded bytes are not a bundle",
     [](StartupFailure& t) {
         // The request itself succeeds here, so the stop is 502, the check of what arrived, and
         // not 501 as for the 404 above.
         t.server().AddFault(PathMatch::Exact, t.ServerPath("assets/script/game.unity3d"),
                             ResourceFault::Body("<html>captive portal</html>"));
     },
     502,
     [](StartupFailure&) {
         return Fixed("wrong download bundle file: assets/script/game.unity3d");
     },
     kDownloadFailed, false},
    {"downloaded bundle is another version",
     [](StartupFailure& t) {
         // Another bundle of the release no larger than this one: a bigger one is cut off
         // as a failed download before it could be checked.
         const PackedBundle& game = *t.Bundle("assets/script/game.unity3d");
         const PackedBundle* other = nullptr;
         for (const PackedBundle& b : t.packed().bundles) {
             // Takes the largest bundle that still fits. With a game bundle of 900 bytes and
             // others of 1200, 800 and 300, the one of 800 is chosen. Built-in bundles are
             // skipped.
             if (b.name != game.name && !b.builtin && b.size <= game.size &&
                 (other == nullptr || b.size > other->size)) {
                 other = &b;
             }
         }
         // Without a candidate the row could not test anything. The assertion leaves only this
         // lambda, and the test body then stops at its check for fatal failures.
         ASSERT_NE(other, nullptr);
         // ServerPath starts with a slash, and appending an absolute path would replace everything
         // before it, so the slash is cut off.
         std::ifstream in(t.releaseDir() / "server" / t.ServerPath(other->name).substr(1),
                          std::ios::binary);
         // The extra brackets around the first iterator keep the compiler from reading this as a
         // function declaration.
         std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // The answer is a well-formed bundle under the wrong name, so only a comparison with the
         // version the manifest asks for can reject it.
         t.server().AddFault(PathMatch::Exact, t.ServerPath(game.name), ResourceFault::Body(bytes));
     },
     502,
     [](StartupFailure&) {
         return Fixed("wrong download bundle file: assets/script/game.unity3d");
     },
     kDownloadFailed, false},
    // A hostile or broken server: answers far larger than the file can be, and servers that
    // stop sending. Each ends as that file's failed download, without the client holding
    // what it is sent or waiting for more than its limit (ShortLimits).
    {"manifest announces 2 GiB",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, "/veldor2020/startup_manifest",
                             ResourceFault::Zeros(k2GiB));
     },
     91, ManifestUrl, kVersionFailed, false},
    {"manifest never answers",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, "/veldor2020/startup_manifest",
                             ResourceFault::Stall());
     },
     91, ManifestUrl, kVersionFailed, false},
    {"version file streams zeros without end",
     [](StartupFailure& t) {
         // Unlike the row that announces 2 GiB, this one streams the zeros, so the client must
         // stop by counting what arrives and not by a length known beforehand.
         t.server().AddFault(PathMatch::Exact, t.ServerPath("res_version"),
                             ResourceFault::Zeros(k2GiB, true));
     },
     103, [](StartupFailure& t) { return t.FileUrl("res_version?t="); }, kVersionFailed, false},
    {"version file stops sending",
     [](StartupFailure& t) {
         // The first 10 bytes do arrive, so a limit on the wait for an answer to begin would not
         // be enough to end this request.
         t.server().AddFault(PathMatch::Exact, t.ServerPath("res_version"),
                             ResourceFault::StallAfter(10));
     },
     103, [](StartupFailure& t) { return t.FileUrl("res_version?t="); }, kVersionFailed, false},
    {"bundle manifest announces 2 GiB",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("Android"),
                             ResourceFault::Zeros(k2GiB));
     },
     301, [](StartupFailure& t) { return t.FileUrl("Android?v="); }, kDownloadFailed, false},
    {"bundle manifest stops sending",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("Android"),
                             ResourceFault::StallAfter(100));
     },
     301, [](StartupFailure&) { return Fixed(""); }, kDownloadFailed, false},
    {"size file streams zeros without end",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("res_sizecfg"),
                             ResourceFault::Zeros(k2GiB, true));
     },
     401, [](StartupFailure& t) { return t.FileUrl("res_sizecfg?v="); }, kDownloadFailed, false},
    {"size file stops sending",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("res_sizecfg"),
                             ResourceFault::StallAfter(10));
     },
     401, [](StartupFailure& t) { return t.FileUrl("res_sizecfg?v="); }, kDownloadFailed, false},
    {"bundle announces 2 GiB",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("assets/script/game.unity3d"),
                             ResourceFault::Zeros(k2GiB));
     },
     501, [](StartupFailure& t) { return t.FileUrl("assets/script/game.unity3d?v="); },
     kDownloadFailed, false},
    {"bundle streams past its size",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("assets/script/game.unity3d"),
                             ResourceFault::Zeros(k2GiB, true));
     },
     501, [](StartupFailure& t) { return t.FileUrl("assets/script/game.unity3d?v="); },
     kDownloadFailed, false},
    {"bundle stops sending",
     [](StartupFailure& t) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("assets/script/game.unity3d"),
                             ResourceFault::StallAfter(50));
     },
     501, [](StartupFailure& t) { return t.FileUrl("assets/script/game.unity3d?v="); },
     kDownloadFailed, false},
    {"a folder for the bundles cannot be made",
     [](StartupFailure& t) {
         fs::create_directories(t.persistentDir() / "assets");
         // A plain file stands where the folder of the script bundles has to be made, so creating
         // that folder fails with the system's own message.
         std::ofstream(t.persistentDir() / "assets/script") << "a file";
     },
     503,
     [](StartupFailure& t) {
         return "cannot create folder " + (t.persistentDir() / "assets/script").string() +
                ": Not a directory";
     },
     kStorage, false},
    {"a folder stands where a bundle belongs",
     [](StartupFailure& t) {
         // Creating the inner "x" makes a folder of the bundle's name and keeps it from being
         // empty. The code is 503 as in the row above, but clearing the cache can remove this
         // obstacle, so the box offers a repair.
         fs::create_directories(t.persistentDir() / "assets/script/game.unity3d/x");
     },
     503,
     [](StartupFailure& t) {
         return "Cannot write " + (t.persistentDir() / "assets/script/game.unity3d").string() +
                ": a folder stands where the file assets/script/game.unity3d belongs";
     },
     kRepair, true},
    {"a folder stands where the hash file belongs",
     [](StartupFailure& t) {
         // The bundles can be stored, but the list of their hashes cannot, hence 504. The repair
         // branch of the test then also requires the folder itself to be gone.
         fs::create_directories(t.persistentDir() / "assets/res_persistent_hash/x");
     },
     504,
     [](StartupFailure& t) {
         return "Cannot write " + (t.persistentDir() / "assets/res_persistent_hash").string() +
                ": a folder stands where the file assets/res_persistent_hash belongs";
     },
     kRepair, true},
    {"script bundle on the device is damaged",
     [](StartupFailure& t) {
         // Only a finished first start leaves every bundle current. DamageBody keeps the header,
         // so the next start does not download the bundle again and meets the damage when it loads
         // the scripts.
         t.CompleteFirstStart();
         DamageBody(t.persistentDir() / "assets/script/game.unity3d");
     },
     1001, [](StartupFailure&) { return Fixed(""); }, kRepair, true},
    {"script bundle from the server fails",
     [](StartupFailure& t) {
         // With downloading when needed, the bundle is not fetched during the update, so the same
         // 404 that gives 501 above shows up as 1001 when the scripts are loaded. Nothing on the
         // device is broken, so the box blames the download and offers no repair.
         t.WriteContent({{"downloadWhenNeed", true}});
         t.Pack();
         t.server().AddFault(PathMatch::Exact, t.ServerPath("assets/script/game.unity3d"),
                             ResourceFault::Status(404));
     },
     1001, [](StartupFailure&) { return Fixed(""); }, kDownloadFailed, false},
    {"audio bundle from the server fails",
     [](StartupFailure& t) {
         t.WriteContent({{"downloadWhenNeed", true}});
         t.Pack();
         t.server().AddFault(PathMatch::Exact, t.ServerPath("assets/audios/login.unity3d"),
                             ResourceFault::Status(404));
     },
     1101, [](StartupFailure&) { return Fixed(""); }, kDownloadFailed, false},
    {"effect bundle on the device is damaged",
     [](StartupFailure& t) {
         // The same damage as for the script bundle, met later: scripts and audio load, and the
         // stop comes at the effects.
         t.CompleteFirstStart();
         DamageBody(t.persistentDir() / "assets/effects/hit.unity3d");
     },
     1201, [](StartupFailure&) { return Fixed(""); }, kRepair, true},
};

// GoogleTest builds a new fixture for every row, so faults, folders and the packed release never
// carry over from one row to the next.
class FailureTable : public StartupFailure, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTable, StopsWithOneLineAndABoxWhoseButtonsQuitOrRepair) {
    const FailureCase& c = GetParam();
    c.setUp(*this);
    // An assertion that fails in a row's set-up only returns from the set-up, so the test has to
    // ask for it and stop here.
    if (HasFatalFailure()) {
        return;
    }
    // Some rows run a whole first start in their set-up; its lines must not be taken for those of
    // the start under test.
    m_log.Clear();
    StartClient([this](ClientOptions& o) {
        // With a person answering, a box stays open until Press, so its content can be read first.
        o.answer = ClientOptions::Answer::Person;
        o.settingsFile = ShortLimits();
    });
    ASSERT_TRUE(RunUntilMsgbox());
    // Accept the download prompt where the failure lies beyond it.
    if (Events("msgbox_shown")
            .back()["content"]
            .get<std::string>()
            .starts_with("本次更新需要下载")) {
        // The download prompt is not the stop under test. After it is accepted, the next box must
        // be the error box, which back() picks out below.
        Press(true);
        ASSERT_TRUE(RunUntilMsgbox());
    }
    const std::string line = StopLine(c.code);
    EXPECT_THAT(line, ::testing::StartsWith(c.logStart(*this)));
    EXPECT_EQ(Main::status().stopCode, c.code);
    const nlohmann::json box = Events("msgbox_shown").back();
    EXPECT_EQ(box["title"], "提示");
    // A repair box shows the message alone, has two buttons and no ten-second countdown, and ends
    // the run with 1. An error box adds the code to its message, has a single button and ends the
    // run with a status made from the code.
    if (c.repair) {
        EXPECT_EQ(box["content"], c.message);
        EXPECT_EQ(box["style"], "ChooseOK");
        EXPECT_EQ(box["buttons"].size(), 2u);
        EXPECT_LE(box["countdown"].get<double>(), 0.0);
        // OK repairs: the cache and the persistent hash file go, then a box says so.
        fs::create_directories(persistentDir() / "assets");
        // Appending nothing creates the file if it is missing and leaves existing content alone,
        // so its absence after the repair really is the repair's work. Where a folder has that
        // name, the stream just fails to open.
        std::ofstream(persistentDir() / "assets/res_persistent_hash", std::ios::app) << "";
        Press(true);
        ASSERT_TRUE(RunUntilMsgbox());
        EXPECT_FALSE(fs::exists(persistentDir() / "assets/res_persistent_hash"));
        EXPECT_FALSE(Events("cache_repaired").empty());
        const nlohmann::json done = Events("msgbox_shown").back();
        EXPECT_EQ(done["content"], kRepaired);
        EXPECT_EQ(done["style"], "TipOK");
        EXPECT_EQ(done["countdown"], 10.0);
        Press(true);
        EXPECT_EQ(RunUntil(), std::optional<int>(1));
    } else {
        EXPECT_EQ(box["content"], std::string(c.message) + "\n错误码：" + std::to_string(c.code));
        EXPECT_EQ(box["style"], "TipOK");
        ASSERT_EQ(box["buttons"].size(), 1u);
        EXPECT_EQ(box["buttons"][0]["button"], "ok");
        EXPECT_EQ(box["countdown"], 10.0);
        Press(true);
        // A process exit status holds one byte, so larger codes wrap: 501 becomes 245 and 1001
        // becomes 233, while 91 stays as it is.
        EXPECT_EQ(RunUntil(), std::optional<int>(c.code % 256));
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, FailureTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             // Test names come from the row's text instead of its position, so
                             // adding a row does not rename the others.
                             return TestName(info.param.name);
                         });

// `veldor run --simulated-clock --seconds 30` against a resource server that is down, slow or
// stalled: frames run as fast as they go, yet game time never outruns the I/O in flight, so
// the run ends as the failure table says (or starts the game) instead of by its limit (124)
// while the first request is still out.
struct ClockCase {
    const char* name;
    // Takes the client options as well as the fixture, because the row for a server that is down
    // has to point the client at another address.
    std::function<void(StartupFailure&, ClientOptions&)> setUp;
    int exitCode;
};

const ClockCase kClockCases[] = {
    {"server down",
     [](StartupFailure& t, ClientOptions& o) {
         // The fixture's own server keeps running; the client is sent to a port where every
         // connection is refused.
         o.resourceHost = "127.0.0.1:" + std::to_string(t.RefusingPort());
     },
     91},
    {"server slow",
     [](StartupFailure& t, ClientOptions&) {
         // Three requests are held up by 300 ms of real time each, while simulated frames could
         // run through many seconds. The start must still succeed, so the exit code is 0.
         for (const std::string& path : {std::string("/veldor2020/startup_manifest"),
                                         t.ServerPath("res_version"), t.ServerPath("Android")}) {
             t.server().AddFault(PathMatch::Exact, path,
                                 ResourceFault::Delay(std::chrono::milliseconds(300)));
         }
     },
     0},
    {"manifest never answers",
     [](StartupFailure& t, ClientOptions&) {
         t.server().AddFault(PathMatch::Exact, "/veldor2020/startup_manifest",
                             ResourceFault::Stall());
     },
     91},
    {"bundle stops sending",
     [](StartupFailure& t, ClientOptions&) {
         t.server().AddFault(PathMatch::Exact, t.ServerPath("assets/script/game.unity3d"),
                             ResourceFault::StallAfter(50));
     },
     501 % 256},
};

class SimulatedClockRun : public StartupFailure, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(SimulatedClockRun, EndsAsTheFailureTableSaysNotByItsTimeLimit) {
    const ClockCase& c = GetParam();
    StartClient([&](ClientOptions& o) {
        // Boxes are answered with OK without a person, so the run gets past the download prompt
        // and out of the error box by itself.
        o.answer = ClientOptions::Answer::Ok;
        o.settingsFile = ShortLimits();
        o.limits.seconds = 30;
        // Runs last, so a row can override the options set above, and still before the client
        // makes its first request.
        c.setUp(*this, o);
    });
    // Steps of the longest frame game time counts: 30 s pass in 90 frames, about as soon as
    // a refused connection comes back, unless the clock waits for the I/O.
    client().runtime().simulatedClock()->SetFrameStep(1.0 / 3);
    EXPECT_EQ(client().Run(), c.exitCode);
    // Game time below the limit of 30 shows that the run ended by its own stop or success and not
    // by running out of time.
    EXPECT_LT(engine::Time::timeAsDouble(), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Clock, SimulatedClockRun, ::testing::ValuesIn(kClockCases),
                         [](const ::testing::TestParamInfo<ClockCase>& info) {
                             return TestName(info.param.name);
                         });

// Nobody presses a button, so only the countdown can end the run, with the same status that OK
// would give. The tolerance of 0.2 leaves room for the frames around the moment when the box
// appears and closes.
TEST_F(StartupFailure, AnErrorBoxQuitsByItselfAfterTenSeconds) {
    server().AddFault(PathMatch::Exact, "/veldor2020/startup_manifest", ResourceFault::Status(503));
    StartClient();
    ASSERT_TRUE(RunUntilMsgbox());
    const double shownAt = engine::Time::realtimeSinceStartupAsDouble();
    EXPECT_EQ(RunUntil(), std::optional<int>(91));
    EXPECT_NEAR(engine::Time::realtimeSinceStartupAsDouble() - shownAt, 10.0, 0.2);
}

// The platform has no resource folder, so no URL for the version file can be built. The sequence
// must end there with one error line, without a stop code and without a box.
TEST_F(StartupFailure, APlatformWithoutAFolderEndsTheRunBeforeAnyResourceUrl) {
    StartClient([](ClientOptions& o) { o.platform = engine::RuntimePlatform::LinuxPlayer; });
    RunUntil([&] { return Logged(engine::LogType::Error, "GetPlatformFolder: LinuxPlayer"); });
    // Two more seconds of frames: the run has ended, it neither asks on nor stops with a code.
    int frames = 0;
    // The condition is evaluated as frames go by, so counting its calls is a way to let a number
    // of them pass.
    RunUntil([&] { return ++frames > 60; });
    EXPECT_EQ(Stages().back(), "manifest");
    EXPECT_TRUE(Events("startup_stopped").empty());
    EXPECT_TRUE(Events("msgbox_shown").empty());
    // The manifest may be requested, as it comes before the platform folder is needed; a request
    // for the version file would mean that the sequence went on.
    for (const auto& [path, count] : server().RequestCounts()) {
        EXPECT_EQ(path.find("res_version"), std::string::npos) << path;
    }
    size_t errors = 0;
    for (const auto& line : log().lines()) {
        errors += line.type == engine::LogType::Error ? 1 : 0;
    }
    EXPECT_EQ(errors, 1u) << "one error line";
}

// The file has no comma and so leads to the repair box. Cancelling exits with 1, as a finished
// repair does, so only the untouched file and the absent event tell the two apart.
TEST_F(StartupFailure, CancelOnTheRepairBoxQuitsAndRepairsNothing) {
    fs::create_directories(persistentDir() / "assets");
    std::ofstream(persistentDir() / "assets/res_persistent_hash") << "broken";
    StartClient();
    ASSERT_TRUE(RunUntilMsgbox());
    Press(false);
    EXPECT_EQ(RunUntil(), std::optional<int>(1));
    EXPECT_EQ(ReadPersistent("assets/res_persistent_hash"), "broken");
    EXPECT_TRUE(Events("cache_repaired").empty());
}

}  // namespace
}  // namespace e2e
