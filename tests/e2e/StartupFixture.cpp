/*
 * Builds a small game release, serves it over a local resource server and runs a real client
 * against it, so that tests can steer startup and read what it did. Content goes to disk first,
 * Pack turns it into a release and starts the server, and StartClient then points a client at that
 * server's port. The client advances only while one of the run methods ticks it. The Serve methods
 * replace single server responses and need a packed release with its server running. Results come
 * back as an exit code, as JSON trace lines or as files on disk.
 */
#include "tests/e2e/StartupFixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/archive/BundleWriter.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"

#include "startup/release/BuildSettings.h"
#include "startup/sequence/Main.h"
#include "tests/support/ClipFiles.h"
#include "ui/UIManager.h"
#include "ui/UIMsgbox.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

// The game: its Main module prints what the bootstrap chunk gave it, loads modules of the
// other script bundles (one in a subfolder of assets/script/) and quits.
constexpr const char* kMainLua = R"(local Util = require('Game/Util')
local Login = require('game.ui.login')
local Strings = require('Lua.Common.Strings')
local M = {}
function M.Main()
    print(string.format('game started: %s %s %s %s %s %s [%s]', tostring(M.mainVersion),
        tostring(M.buildVersion), tostring(M.resourceVersion), tostring(M.resourceHost),
        tostring(M.projectFolder), tostring(M.startLoadingProcess), tostring(M.startupDefines)))
    print('util says ' .. Util.Hello())
    print('common says ' .. Strings.greeting)
    Quit()
end
return M
)";

// Main.lua prints the result of Hello, so a run that loaded this module logs "util says hello".
constexpr const char* kUtilLua = R"(local U = {}
function U.Hello() return 'hello' end
return U
)";

// A file that cannot be opened gives an empty string, the same result as an empty file.
std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

StartupTest::StartupTest() {
    fs::create_directories(persistentDir());
}

// The client goes first, so it never runs against a stopped server. The server exists only if Pack
// was called.
StartupTest::~StartupTest() {
    StopClient();
    if (m_server) {
        m_server->Stop();
    }
}

std::string StartupTest::ServerPath(const std::string& file) const {
    return "/veldor2020/3/Android/" + file;
}

void StartupTest::WriteFile(const fs::path& relative, const std::string& text) {
    // Missing parent folders are created, and an existing file is overwritten, so a test can write
    // its own version over the default content before packing.
    const fs::path path = contentDir() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void StartupTest::WriteContent(const nlohmann::json& releaseOverrides) {
    nlohmann::json release = {{"resourceVersion", 3},
                              {"platform", "Android"},
                              {"patchVersion", "1.0.3"},
                              {"builtin", nlohmann::json::array()}};
    // The merge is by top-level key: an override of builtin replaces the whole array, and keys not
    // named keep their defaults.
    release.update(releaseOverrides);
    WriteFile("release.json", release.dump());
    WriteFile("scripts/Main.lua", kMainLua);
    WriteFile("scripts/Game/Util.lua", kUtilLua);
    // Main.lua requires this file as game.ui.login but Util as Game/Util, so the run depends on
    // module names resolving across letter case and both separators.
    WriteFile("scripts/Game/UI/Login.lua", "return {}\n");
    WriteFile("scripts/Lua/Common/Strings.lua", "return { greeting = 'hi' }\n");
    WriteClip("assets/audios/login.unity3d/login.wav");
    WriteFile("assets/effects/hit.unity3d/hit.json", R"({"name": "hit", "components": []})");
    WriteFile("assets/models/box.unity3d/box.json", R"({"name": "box", "components": []})");
}

void StartupTest::WriteClip(const fs::path& relative) {
    const auto wav = testsupport::MakeWav(testsupport::Level(0, 0.01, 8000, 1), 1, 8000);
    // Building the string from the iterator range keeps zero bytes, which a C string would cut off
    // at.
    WriteFile(relative, std::string(wav.begin(), wav.end()));
}

// A patch is packed against the current release into a separate folder, because the base must stay
// readable while packing. The result then takes the base's place, so the server's root path stays
// the same across packs.
const PackResult& StartupTest::Pack(bool patch) {
    std::string error;
    ReleasePacker packer(BuildSettings::current());
    std::optional<fs::path> base;
    if (patch) {
        base = releaseDir();
    }
    const fs::path out = patch ? m_dir.path() / "release-next" : releaseDir();
    m_packed = packer.Pack(contentDir(), out, base, &error);
    if (!m_packed) {
        // The test goes on with nothing packed rather than reading a result that is not there.
        ADD_FAILURE() << error;
        m_packed.emplace();
    }
    if (patch) {
        fs::remove_all(releaseDir());
        fs::rename(out, releaseDir());
    }
    if (!m_server) {
        m_server = std::make_unique<DevResourceServer>(releaseDir() / "server");
        m_server->SetLog([](const std::string&) {});
        // Port 0 lets the system pick a free port; StartClient asks the server which one it got.
        EXPECT_TRUE(m_server->Start(0, &error)) << error;
    }
    return *m_packed;
}

// Needs an earlier Pack. The pointer refers into the stored result, so the next Pack invalidates
// it; null means no bundle has that name.
const PackedBundle* StartupTest::Bundle(const std::string& name) const {
    for (const PackedBundle& b : m_packed->bundles) {
        if (b.name == name) {
            return &b;
        }
    }
    return nullptr;
}

// The persistent folder is kept between starts, so a second client sees what the first one saved.
// The trace is deleted, so Events reports the latest run only.
ClientHost& StartupTest::StartClient(std::function<void(ClientOptions&)> adjust) {
    StopClient();
    fs::remove(traceFile());
    ClientOptions options;
    options.resourceHost = "127.0.0.1:" + std::to_string(m_server->port());
    options.persistentDataPath = persistentDir().string();
    options.builtinDataPath = builtinDir().string();
    options.resourcesPath = ClientHost::DefaultResourcesPath();
    options.traceFile = traceFile().string();
    options.simulatedClock = true;
    options.console = false;
    // Runs after the defaults are set, so a test can change any of them, but before the client is
    // built from them.
    if (adjust) {
        adjust(options);
    }
    m_client = std::make_unique<ClientHost>(options);
    EXPECT_FALSE(m_client->error()) << *m_client->error();
    return *m_client;
}

void StartupTest::StopClient() {
    m_client.reset();
}

// Returns the exit code if the client quit, and nothing if the condition came true or time ran
// out, the latter also failing the test. Quit is checked first, so it wins when both happen in one
// tick. Without a condition it runs until quit.
std::optional<int> StartupTest::RunUntil(const std::function<bool()>& done, double realSeconds) {
    engine::Runtime& runtime = m_client->runtime();
    // The limit is real time even though the client's clock is simulated, and it is checked
    // between ticks. Fractions of a millisecond are dropped: 1.2345 s gives 1234 ms.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(realSeconds * 1000));
    while (!runtime.quitRequested()) {
        if (done && done()) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the client neither quit nor got there in " << realSeconds << " s";
            return std::nullopt;
        }
        runtime.Tick();
        // The servers and the web worker are threads: give them a moment each frame.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return runtime.exitCode();
}

// False means the client asked to quit, even if a box came up in that same tick.
bool StartupTest::RunUntilMsgbox() {
    RunUntil([] { return UIManager::IsShow(UIMsgbox::StaticType().name); });
    return !m_client->runtime().quitRequested();
}

void StartupTest::Press(bool ok) {
    UIBase* box = UIManager::Find(UIMsgbox::StaticType().name);
    // A failed assertion leaves only this function; the caller carries on.
    ASSERT_NE(box, nullptr);
    box->ReceiveMessage(ok ? "OnOK" : "OnCancel", {});
}

// Gives the same answer to each box in turn until the client quits, then returns its exit code.
int StartupTest::RunAnswering(bool ok) {
    for (;;) {
        if (!RunUntilMsgbox()) {
            return m_client->runtime().exitCode();
        }
        Press(ok);
        // The box hides on the press; let the press take effect before looking again.
        m_client->runtime().Tick();
    }
}

// Waits for the box whose text starts with the download prompt, whatever follows it; other boxes
// are left unanswered. If the client quits first, nothing is pressed and the final RunUntil
// returns the exit code at once.
std::optional<int> StartupTest::RunAcceptingDownload() {
    RunUntil([] {
        return UIManager::IsShow(UIMsgbox::StaticType().name) &&
               UIMsgbox::strContent().starts_with("本次更新需要下载");
    });
    if (!m_client->runtime().quitRequested()) {
        Press(true);
    }
    return RunUntil();
}

std::vector<nlohmann::json> StartupTest::Events(const std::string& event) const {
    std::vector<nlohmann::json> found;
    std::ifstream in(traceFile());
    for (std::string line; std::getline(in, line);) {
        // Parsing without exceptions lets a malformed line, such as one cut off mid-write, be
        // skipped. A missing trace file gives an empty list.
        nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
        if (!json.is_discarded() && json.value("event", "") == event) {
            found.push_back(std::move(json));
        }
    }
    return found;
}

std::vector<std::string> StartupTest::Stages() const {
    std::vector<std::string> stages;
    for (const auto& e : Events("startup")) {
        stages.push_back(e.value("stage", ""));
    }
    return stages;
}

void StartupTest::ServeStartupManifest(const std::string& text) {
    // This path has no version or platform part, unlike those from ServerPath.
    m_server->AddFault(PathMatch::Exact, "/veldor2020/startup_manifest", ResourceFault::Body(text));
}

void StartupTest::ServeVersionFile(const std::string& text) {
    m_server->AddFault(PathMatch::Exact, ServerPath("res_version"), ResourceFault::Body(text));
}

// Indexes count from 0, and one past the last line throws. Lines are joined without a final
// newline: "a\nb\n" with 1 replaced by "c" becomes "a\nc".
std::string StartupTest::VersionWithLines(const std::map<int, std::string>& replaced) const {
    std::vector<std::string> lines;
    std::stringstream in(VersionFile());
    for (std::string l; std::getline(in, l, '\n');) {
        lines.push_back(l);
    }
    for (const auto& [index, line] : replaced) {
        lines.at(static_cast<size_t>(index)) = line;
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i != 0 ? "\n" : "") + lines[i];
    }
    return text;
}

// Packs the text as a real bundle and loads it back to learn its checksum, which goes into the
// version file at index 4. Without that the version file would still describe the packed size
// file.
void StartupTest::ServeSizeFile(const std::string& text) {
    engine::BundleWriter writer;
    ASSERT_TRUE(writer.AddText("res_sizecfg", engine::AssetType::Text, text));
    std::vector<uint8_t> bytes = writer.Finish();
    const auto bundle = engine::AssetBundle::LoadFromMemory(bytes, "res_sizecfg");
    ASSERT_NE(bundle, nullptr);
    m_server->AddFault(PathMatch::Exact, ServerPath("res_sizecfg"),
                       ResourceFault::Body(std::string(bytes.begin(), bytes.end())));
    ServeVersionFile(VersionWithLine(4, std::to_string(bundle->crc())));
}

// Writes one "name,size" line per packed bundle: a of 10 bytes and b of 20, without a, gives
// "b,20\n". An unknown name leaves the list complete.
std::string StartupTest::SizeFileWithout(const std::string& name) const {
    std::string text;
    for (const PackedBundle& b : packed().bundles) {
        if (b.name != name) {
            text += b.name + "," + std::to_string(b.size) + "\n";
        }
    }
    return text;
}

// Serves a manifest that lists the packed bundles with their real hashes plus one extra entry with
// a made-up hash, for which nothing is packed here.
void StartupTest::ServeManifestNaming(const std::string& extraName) {
    std::vector<engine::BundleManifestEntry> entries;
    for (const PackedBundle& b : packed().bundles) {
        entries.push_back({b.name, b.hash, {}});
    }
    entries.push_back({extraName, engine::Hash128::Parse("0123456789abcdef0123456789abcdef"), {}});
    engine::BundleWriter writer;
    ASSERT_TRUE(writer.AddText(engine::BundleManifest::kAssetName, engine::AssetType::Manifest,
                               engine::BundleManifest::ToJson(entries, {})));
    std::vector<uint8_t> bytes = writer.Finish();
    const auto bundle = engine::AssetBundle::LoadFromMemory(bytes, "Android");
    ASSERT_NE(bundle, nullptr);
    m_server->AddFault(PathMatch::Exact, ServerPath("Android"),
                       ResourceFault::Body(std::string(bytes.begin(), bytes.end())));
    // Content hash and checksum are replaced in one call, since each VersionWithLines call starts
    // again from VersionFile and would lose an earlier edit.
    ServeVersionFile(VersionWithLines(
        {{0, bundle->contentHash().ToString()}, {3, std::to_string(bundle->crc())}}));
}

std::string StartupTest::ReadPersistent(const std::string& relative) const {
    return ReadWhole(persistentDir() / relative);
}

std::string StartupTest::ReadRelease(const std::string& relative) const {
    return ReadWhole(releaseDir() / relative);
}

}  // namespace e2e
