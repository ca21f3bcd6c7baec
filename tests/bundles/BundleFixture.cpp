/*
 * Sets up the world the bundle tests run in: a runtime with a simulated clock, folders for server,
 * persistent and builtin data, and an HTTP server that records requests and can hold them back.
 * Publish writes the bundles and feeds the manager matching hashes and sizes, and FramesUntil and
 * Frames then advance the runtime. Request handlers run outside the test's thread, so the request
 * list and the hold filter are shared under one mutex.
 */
#include "tests/bundles/BundleFixture.h"

#include <chrono>
#include <fstream>

#include "engine/app/Files.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleWriter.h"
#include "engine/web/WebWorker.h"

#include "bundles/AssetBundleManager.h"
#include "startup/release/AssetBundleFileInfo.h"
#include "startup/release/BuiltinResEncrypt.h"

namespace bundlestest {

namespace fs = std::filesystem;

BundleTest::BundleTest() {
    fs::create_directories(serverDir());
    fs::create_directories(persistentDir());
    fs::create_directories(builtinDir());
    engine::ApplicationSettings settings;
    settings.persistentDataPath = persistentDir().string();
    settings.builtinDataPath = builtinDir().string();
    settings.platform = engine::RuntimePlatform::Android;
    m_runtime =
        std::make_unique<engine::Runtime>(std::make_unique<engine::SimulatedClock>(), settings);

    // Installed before Start so that no request goes unrecorded. The target is stored before the
    // wait, which means a held request already shows up in requests().
    m_http.OnRequest([this](const httplib::Request& req) {
        std::unique_lock lock(m_mutex);
        std::string target = req.path;
        if (!req.params.empty()) {
            target += "?";
            for (const auto& [key, value] : req.params) {
                target += key + "=" + value;
            }
        }
        m_requests.push_back(target);
        // Waiting gives up the mutex, so other requests and the test can go on while this one is
        // held.
        m_released.wait(
            lock, [&] { return m_hold.empty() || req.path.find(m_hold) == std::string::npos; });
    });
    m_http.server().set_mount_point("/", serverDir().string());
    m_http.Start();
}

// Release comes first, since a handler still waiting on the hold would have nothing left to wake
// it. The runtime is destroyed last, after the web worker and the server have been stopped.
BundleTest::~BundleTest() {
    Release();
    engine::WebWorker::Shutdown();
    m_http.Stop();
    m_runtime.reset();
}

std::vector<uint8_t> BundleTest::MakeBundle(const std::vector<TestAsset>& assets) {
    engine::BundleWriter writer;
    for (const TestAsset& asset : assets) {
        EXPECT_TRUE(writer.AddText(asset.name, asset.type, asset.content));
    }
    return writer.Finish();
}

// Opens the bundle to read its hash; bytes that are no bundle give a default Hash128 instead of a
// failure.
engine::Hash128 BundleTest::HashOf(const std::vector<uint8_t>& bundle) {
    auto opened = engine::AssetBundle::LoadFromMemory(bundle, "hash");
    return opened ? opened->contentHash() : engine::Hash128();
}

std::string BundleTest::remoteBase() const {
    return m_http.Url("/");
}

// Replaces an existing file, which tests use to spoil a published copy. The temporary stream
// closes at the end of the statement, so the file is written out before the call returns.
void BundleTest::Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Returns a copy taken under the lock, because the server may add requests while the caller reads.
std::vector<std::string> BundleTest::requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Matches any path that contains the text, for example "c.unity3d" in /assets/c.unity3d. A new
// call replaces the earlier filter.
void BundleTest::Hold(const std::string& part) {
    std::lock_guard lock(m_mutex);
    m_hold = part;
}

void BundleTest::Release() {
    {
        // The filter is cleared under the lock so that a handler between its check and its sleep
        // cannot miss the change.
        std::lock_guard lock(m_mutex);
        m_hold.clear();
    }
    m_released.notify_all();
}

bool BundleTest::FramesUntil(const std::function<bool()>& done, int maxFrames) {
    // At least maxFrames frames, and at least ten real seconds on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < maxFrames || std::chrono::steady_clock::now() < deadline; ++i) {
        // Checked before the tick, so a condition that already holds costs no frame.
        if (done()) {
            return true;
        }
        m_runtime->Tick();
        // Downloads run in real time on other threads, so the loop has to yield to them; ticking
        // alone moves only the simulated clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Runs exactly n frames without sleeping, for tests that count frames.
void BundleTest::Frames(int n) {
    for (int i = 0; i < n; ++i) {
        m_runtime->Tick();
    }
}

void BundleTest::Publish(const std::vector<Entry>& entries, const std::string& protectKey) {
    if (!protectKey.empty()) {
        // The key must be set before the loop, which uses it to encrypt builtin names and bytes.
        BuiltinResEncrypt::SetKey(protectKey);
    }
    std::vector<engine::BundleManifestEntry> manifest;
    std::string local;
    std::string persistent;
    std::string sizes;
    for (const Entry& entry : entries) {
        // The hash comes from the plain bytes, so it still matches once a builtin copy has been
        // decrypted.
        const engine::Hash128 hash = HashOf(entry.bytes);
        manifest.push_back({entry.name, hash, entry.dependencies});
        if (entry.onServer) {
            Write(serverDir() / entry.name, entry.bytes);
        }
        if (entry.builtin) {
            // Encryption works in place, so it gets a copy; the plain bytes are still needed for
            // the persistent file and the size.
            std::vector<uint8_t> stored = entry.bytes;
            BuiltinResEncrypt::EncryptBytes(stored);
            Write(builtinDir() / BuiltinResEncrypt::EncryptPath(entry.name), stored);
            local += entry.name + "," + hash.ToString() + "\n";
        }
        if (entry.persistent) {
            Write(persistentDir() / entry.name, entry.bytes);
            persistent += entry.name + "," + hash.ToString() + "\n";
        }
        sizes += entry.name + "," + std::to_string(entry.bytes.size()) + "\n";
    }
    AssetBundleManager::Initialize(remoteBase(), AssetBundleManager::GetAppDataPath(true));
    auto parsed =
        engine::BundleManifest::Parse(engine::BundleManifest::ToJson(manifest, {}), "Android");
    ASSERT_TRUE(parsed);
    AssetBundleManager::SetManifest(parsed);
    AssetBundleFileInfo::ParseLocalHashFile(local);
    AssetBundleFileInfo::ParsePersistentHashFile(persistent);
    engine::BundleWriter sizeWriter;
    // ParseSizeFile takes a bundle rather than text, so the size list is wrapped in one.
    ASSERT_TRUE(sizeWriter.AddText("res_sizecfg", engine::AssetType::Text, sizes));
    auto sizeBundle = engine::AssetBundle::LoadFromMemory(sizeWriter.Finish(), "res_sizecfg");
    AssetBundleFileInfo::ParseSizeFile(sizeBundle.get());
    // Comes after the manifest, hash lists and sizes are in place. An error from any of these
    // steps stops Publish at the check below, but a fatal assertion here does not end the calling
    // test by itself.
    AssetBundleFileInfo::CheckoutUndownloadFiles(parsed.get());
    ASSERT_FALSE(AssetBundleFileInfo::GetLastError()) << *AssetBundleFileInfo::GetLastError();
}

}  // namespace bundlestest
