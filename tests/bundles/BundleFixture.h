#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archive/BundleFormat.h"
#include "engine/archive/BundleManifest.h"
#include "engine/core/Hash128.h"
#include "engine/loop/Runtime.h"

#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

namespace bundlestest {

struct TestAsset {
    std::string name;
    engine::AssetType type;
    std::string content;
};

/// A real resource server on loopback over a temporary folder, a persistent and a built-in
/// folder, and a runtime on the simulated clock: the world the bundle manager runs in.
class BundleTest : public ::testing::Test {
public:
    /// Packs a bundle and returns its bytes.
    static std::vector<uint8_t> MakeBundle(const std::vector<TestAsset>& assets);
    static engine::Hash128 HashOf(const std::vector<uint8_t>& bundle);

protected:
    BundleTest();
    ~BundleTest() override;

    std::filesystem::path serverDir() const { return m_dir.path() / "server"; }
    std::filesystem::path persistentDir() const { return m_dir.path() / "persistent"; }
    std::filesystem::path builtinDir() const { return m_dir.path() / "builtin"; }
    std::string remoteBase() const;
    static void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

    /// Requests the server answered, as their paths with queries.
    std::vector<std::string> requests();
    /// Holds every answer for paths that contain part until Release.
    void Hold(const std::string& part);
    void Release();

    /// Frames on the simulated clock until done() or a bounded number of tries; the web
    /// worker is a real thread, so each try gives it a moment.
    bool FramesUntil(const std::function<bool()>& done, int maxFrames = 400);
    void Frames(int n);

    /// Sets the manager's manifest and the records: each bundle with where copies exist.
    struct Entry {
        Entry(std::string n, std::vector<uint8_t> b, std::vector<std::string> deps = {},
              bool server = true, bool inBuiltin = false, bool inPersistent = false)
            : name(std::move(n)),
              bytes(std::move(b)),
              dependencies(std::move(deps)),
              onServer(server),
              builtin(inBuiltin),
              persistent(inPersistent) {}
        std::string name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> dependencies;
        bool onServer;
        bool builtin;
        bool persistent;
    };
    void Publish(const std::vector<Entry>& entries, const std::string& protectKey = "");

    testsupport::LogCapture m_log;
    testsupport::TempDir m_dir;
    std::unique_ptr<engine::Runtime> m_runtime;
    testsupport::LoopbackHttpServer m_http;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<std::string> m_requests;
    std::string m_hold;
};

}  // namespace bundlestest
