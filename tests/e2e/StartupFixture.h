#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/pack/ReleasePacker.h"
#include "app/run/ClientHost.h"
#include "app/serve/DevResourceServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace e2e {

/// A packed release served by the development resource server on loopback, and a client
/// run against it in this process on the simulated clock, with its own persistent folder,
/// a trace and a log capture: the world a person's first start happens in.
class StartupTest : public ::testing::Test {
public:
    StartupTest();
    ~StartupTest() override;

    /// The content folder; WriteContent fills it with a small game (four script bundles,
    /// an audio and an effect bundle and a model bundle that start-up leaves alone).
    std::filesystem::path contentDir() const { return m_dir.path() / "content"; }
    std::filesystem::path releaseDir() const { return m_dir.path() / "release"; }
    std::filesystem::path persistentDir() const { return m_dir.path() / "persistent"; }
    std::filesystem::path builtinDir() const { return releaseDir() / "builtin"; }
    std::filesystem::path traceFile() const { return m_dir.path() / "trace.jsonl"; }
    /// URL path of a file in the release's server tree, e.g. "res_version".
    std::string ServerPath(const std::string& file) const;

    void WriteContent(const nlohmann::json& releaseOverrides = nlohmann::json::object());
    void WriteFile(const std::filesystem::path& relative, const std::string& text);
    /// A short silent WAV clip (the packer refuses a clip that does not decode).
    void WriteClip(const std::filesystem::path& relative);
    /// Packs the content into the release (a patch of the earlier one when asked).
    const PackResult& Pack(bool patch = false);
    const PackResult& packed() const { return *m_packed; }
    const PackedBundle* Bundle(const std::string& name) const;

    DevResourceServer& server() { return *m_server; }

    /// A client that has been created (its start-up routine has begun) but not run.
    ClientHost& StartClient(std::function<void(ClientOptions&)> adjust = {});
    ClientHost& client() { return *m_client; }
    /// Ends the client as the process's end would.
    void StopClient();

    /// Frames until the client quits or until done() holds, within a bound of real time
    /// (the servers are real threads). The exit code once it quit.
    std::optional<int> RunUntil(const std::function<bool()>& done = {}, double realSeconds = 30);
    /// Runs until a message box is shown (true) or the client quits (false).
    bool RunUntilMsgbox();
    /// Presses a button of the shown message box.
    void Press(bool ok);
    /// Runs the client to its end, answering every box with ok; its exit code.
    int RunAnswering(bool ok);
    /// Runs the client to its end, accepting the download prompt and leaving every other
    /// box to itself; its exit code.
    std::optional<int> RunAcceptingDownload();

    /// The trace lines of one event so far.
    std::vector<nlohmann::json> Events(const std::string& event) const;
    std::vector<std::string> Stages() const;
    bool Logged(engine::LogType type, const std::string& message) const {
        return m_log.Contains(type, message);
    }
    const testsupport::LogCapture& log() const { return m_log; }

    /// The startup manifest the server answers with, replacing the generated one.
    void ServeStartupManifest(const std::string& text);
    /// The version file the server answers with.
    void ServeVersionFile(const std::string& text);
    std::string VersionFile() const { return packed().versionFile; }
    /// The packed version file with some of its lines (0 the first) replaced.
    std::string VersionWithLines(const std::map<int, std::string>& replaced) const;
    std::string VersionWithLine(int index, const std::string& line) const {
        return VersionWithLines({{index, line}});
    }
    /// Serves a size-file bundle holding text, and a version file naming its CRC.
    void ServeSizeFile(const std::string& text);
    /// The size file as packed, without the line of one bundle.
    std::string SizeFileWithout(const std::string& name) const;
    /// Serves a bundle manifest naming the packed bundles and one more (with no file on the
    /// server), and a version file naming its hash and CRC.
    void ServeManifestNaming(const std::string& extraName);
    std::string ReadPersistent(const std::string& relative) const;
    /// A file of the packed release, e.g. "server/veldor2020/startup_manifest".
    std::string ReadRelease(const std::string& relative) const;

    testsupport::TempDir m_dir;
    testsupport::LogCapture m_log;
    std::unique_ptr<DevResourceServer> m_server;
    std::optional<PackResult> m_packed;
    std::unique_ptr<ClientHost> m_client;
};

}  // namespace e2e
