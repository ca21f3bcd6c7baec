/*
 * Runs bundle downloads against a local HTTP server and checks what ends up in the request, in the
 * on-disk cache and in the log. A request is worked on by a real worker thread but completes
 * during a runtime tick, so the tests tick until it is done. The server hands out byte vectors
 * that a test registers by path, and its request count tells a download from a cache hit. Each
 * test has its own persistent folder below a temporary directory, so the caches do not mix.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleFormat.h"
#include "engine/archive/BundleWriter.h"
#include "engine/loop/Runtime.h"
#include "engine/web/AssetBundleCreateRequest.h"
#include "engine/web/BundleCache.h"
#include "engine/web/WWW.h"
#include "engine/web/WebWorker.h"

#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WebPoll.h"

using namespace engine;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using F = BundleFormat;
namespace fs = std::filesystem;

namespace {

// The file together with the two values it can be checked against: the content hash, used as its
// version, and the CRC stored in its own header.
struct SampleBundle {
    std::vector<uint8_t> bytes;
    Hash128 version;
    uint32_t crc = 0;
};

// The text is what sets one sample apart from another, so different texts give different versions.
// The second entry adds bulk to the file.
SampleBundle MakeBundle(std::string_view text) {
    BundleWriter writer;
    writer.AddText("hello.txt", AssetType::Text, text);
    writer.AddText("more.txt", AssetType::Text, std::string(2000, 'm'));
    SampleBundle sample;
    sample.bytes = writer.Finish();
    sample.version = writer.ContentHash();
    // Taken from the finished file and not computed here, so it is the CRC the bundle itself
    // carries.
    sample.crc = F::ReadU32(sample.bytes.data() + F::kCrcOffset);
    return sample;
}

std::vector<uint8_t> BytesOf(std::string_view text) {
    // Iterators cannot turn into bytes, so the braces select the range constructor and copy the
    // characters.
    return {text.begin(), text.end()};
}

// Owns the runtime, the server and the files it serves. The route handlers run on server threads
// and hold a pointer to this object, so the server has to be stopped before the members go.
class BundleCacheTest : public ::testing::Test {
protected:
    BundleCacheTest() {
        ApplicationSettings settings;
        // Only the path is set; the folder is not created here, and one test relies on it staying
        // absent when nothing is cached.
        settings.persistentDataPath = (m_dir.path() / "persistent").string();
        // Frames run on a simulated clock, so timeouts in these tests have to be measured on a
        // real one.
        m_runtime = std::make_unique<Runtime>(std::make_unique<SimulatedClock>(), settings);
    }

    void SetUp() override {
        httplib::Server& s = m_http.server();
        s.Get(R"(/bundles/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_filesMutex);
            // The path comes without the query, so "?t=1" and "?t=2" find the same file.
            const auto it = m_files.find(req.path);
            if (it == m_files.end()) {
                res.status = 404;
                return;
            }
            // The content is copied into the response, so the file may be replaced as soon as the
            // lock is released.
            res.set_content(reinterpret_cast<const char*>(it->second.data()), it->second.size(),
                            "application/octet-stream");
        });
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // Answers with the status named in the URL, so a test can ask for one without
            // registering anything.
            res.status = std::stoi(req.matches[1]);
            res.set_content("no bundle here", "text/plain");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Holds the answer back until a test opens the gate. The limit keeps a failing test
            // from hanging the server for good.
            m_http.gate().Wait(std::chrono::seconds(10));
            res.set_content("late", "text/plain");
            m_slowAnswered = true;
        });
        // The routes are in place before the server accepts its first request.
        m_http.Start();
    }

    void TearDown() override {
        // The workers go first, while the server can still answer them, and none may be left over.
        // The server is stopped after that.
        WebWorker::Shutdown();
        EXPECT_EQ(WebWorker::activeCount(), 0u);
        m_http.Stop();
    }

    // Registers a file or replaces the one at this path, also while the server is running. The
    // path must begin with "/bundles/", the only route that looks here.
    void Serve(const std::string& path, std::vector<uint8_t> bytes) {
        std::lock_guard lock(m_filesMutex);
        m_files[path] = std::move(bytes);
    }

    // Frames until done; the worker is a real thread, so frames are a little apart.
    template <class Request>
    bool Wait(const std::shared_ptr<Request>& request) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!request->isDone() && std::chrono::steady_clock::now() < deadline) {
            // Completion is delivered by a tick, so sleeping alone would never end the loop.
            m_runtime->Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // False means the ten seconds ran out; callers have to check it.
        return request->isDone();
    }

    // Fetches through the cache and waits for the end. A crc of 0 has the file checked against the
    // version instead.
    std::shared_ptr<WWW> Load(const std::string& path, Hash128 version, uint32_t crc,
                              WebLimits limits = {}) {
        auto www = WWW::LoadFromCacheOrDownload(m_http.Url(path), version, crc, limits);
        // An expectation and not an assertion, because an assertion cannot leave a function that
        // returns a value. The request is returned even after a timeout.
        EXPECT_TRUE(Wait(www)) << path;
        return www;
    }

    // Every file in the cache, temporary ones included.
    std::vector<fs::path> CachedFiles() const {
        std::vector<fs::path> files;
        std::error_code ec;
        // The folder appears with the first cached file, and iterating a missing folder would
        // throw.
        if (!fs::exists(BundleCache::folder(), ec)) {
            return files;
        }
        for (const auto& entry : fs::recursive_directory_iterator(BundleCache::folder())) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        return files;
    }

    // Declared first and so destroyed last: the folder outlives the runtime that uses it.
    testsupport::TempDir m_dir;
    std::unique_ptr<Runtime> m_runtime;
    testsupport::LoopbackHttpServer m_http;
    // Guards the file map, which the test thread fills and the server threads read.
    std::mutex m_filesMutex;
    // Keyed by request path, without host or query.
    std::map<std::string, std::vector<uint8_t>> m_files;
    // Set on a server thread and polled by the test, hence atomic.
    std::atomic<bool> m_slowAnswered{false};
};

TEST_F(BundleCacheTest, DownloadsOnceThenAnswersFromTheCache) {
    const SampleBundle sample = MakeBundle("hello");
    // Checked by CRC, and (crc 0) by the content hash.
    for (const bool byCrc : {true, false}) {
        const std::string path = byCrc ? "/bundles/by-crc" : "/bundles/by-hash";
        SCOPED_TRACE(path);
        Serve(path, sample.bytes);
        const uint32_t crc = byCrc ? sample.crc : 0;
        {
            // The inner scope releases this request and its bundle before the second load, so the
            // second answer cannot come from an object still in memory.
            auto www = Load(path + "?t=1", sample.version, crc);
            EXPECT_EQ(www->error(), "");
            ASSERT_NE(www->assetBundle(), nullptr);
            EXPECT_EQ(www->assetBundle()->LoadText("hello.txt"), "hello");
            EXPECT_EQ(www->progress(), 1.0f);
        }
        EXPECT_EQ(m_http.RequestCount(path), 1);
        // The address is given without the query it was loaded with, and must still be found.
        EXPECT_TRUE(BundleCache::IsCached(m_http.Url(path), sample.version));

        // Another query is the same bundle: answered from the cache, the server never asked.
        auto again = Load(path + "?t=2", sample.version, crc);
        EXPECT_EQ(again->error(), "");
        ASSERT_NE(again->assetBundle(), nullptr);
        EXPECT_EQ(again->assetBundle()->LoadText("hello.txt"), "hello");
        EXPECT_EQ(again->bytes(), sample.bytes);
        EXPECT_EQ(m_http.RequestCount(path), 1);
    }
    const std::vector<fs::path> files = CachedFiles();
    // Both addresses carry the same version, yet there are two files: each address has its own
    // folder under the cache, and the file in it is named after the version.
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& file : files) {
        EXPECT_EQ(file.filename(), sample.version.ToString());
        EXPECT_EQ(file.parent_path().parent_path(), fs::path(BundleCache::folder()));
    }
    EXPECT_EQ(fs::path(BundleCache::folder()),
              fs::path(Application::persistentDataPath()) / "BundleCache");
}

TEST_F(BundleCacheTest, BadDownloadsAreRefusedAndNeverCached) {
    const SampleBundle sample = MakeBundle("hello");
    std::vector<uint8_t> corrupt = sample.bytes;
    // One bit flipped near the end leaves the header intact, so only the checksum shows the
    // damage.
    corrupt[corrupt.size() - 3] ^= 0x40;
    // A file whose CRC is right but whose header the reader refuses: only opening it tells.
    std::vector<uint8_t> inconsistent = sample.bytes;
    // The byte is changed before the CRC is computed. The other way round the file would be
    // refused for its checksum and the header check would not be reached.
    inconsistent[F::kReservedOffset] = 1;
    F::WriteU32(inconsistent.data() + F::kCrcOffset,
                F::ComputeCrc(inconsistent.data(), inconsistent.size()));
    const uint32_t inconsistentCrc = F::ReadU32(inconsistent.data() + F::kCrcOffset);
    // What the server sends, what the caller expects of it, and a part of the error that must
    // result.
    struct Case {
        std::string name;
        std::vector<uint8_t> served;
        uint32_t crc;
        Hash128 version;
        std::string error;
    };
    // Each row is refused for a different reason. Twenty bytes do not fill the header, while half
    // the file has a header but too little behind it. In "wrong-crc" the file is intact and the
    // caller's value differs by one bit. In "wrong-hash" the crc is 0, so the version decides.
    const std::vector<Case> cases = {
        {"not-a-bundle", BytesOf("<html>maintenance</html>"), sample.crc, sample.version,
         "not a bundle file"},
        {"truncated",
         std::vector<uint8_t>(sample.bytes.begin(), sample.bytes.begin() + sample.bytes.size() / 2),
         sample.crc, sample.version, "(truncated)"},
        {"header-only", std::vector<uint8_t>(sample.bytes.begin(), sample.bytes.begin() + 20),
         sample.crc, sample.version, "shorter than the 64-byte header"},
        {"corrupt", corrupt, sample.crc, sample.version, "CRC mismatch"},
        {"wrong-crc", sample.bytes, sample.crc ^ 1u, sample.version,
         fmt::format("CRC {:08x} is not the expected {:08x}", sample.crc, sample.crc ^ 1u)},
        {"wrong-hash", sample.bytes, 0, Hash128(1, 2, 3, 4),
         fmt::format("content hash {} is not the expected version {}", sample.version.ToString(),
                     Hash128(1, 2, 3, 4).ToString())},
        {"inconsistent", inconsistent, inconsistentCrc, sample.version,
         "reserved header bytes are not zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/bundles/" + c.name;
        Serve(path, c.served);
        auto www = Load(path, c.version, c.crc);
        EXPECT_THAT(www->error(), HasSubstr(c.error));
        EXPECT_EQ(www->assetBundle(), nullptr);
        EXPECT_EQ(www->TakeAssetBundle(), nullptr);
        EXPECT_FALSE(BundleCache::IsCached(m_http.Url(path), c.version));
        // The list includes temporary files, so a refused download may not leave a partial one
        // behind either.
        EXPECT_TRUE(CachedFiles().empty());
        // Not cached: the next request goes to the server again.
        auto again = Load(path, c.version, c.crc);
        EXPECT_THAT(again->error(), HasSubstr(c.error));
        // Two loads and two requests: the failure itself is not remembered.
        EXPECT_EQ(m_http.RequestCount(path), 2);
    }
}

TEST_F(BundleCacheTest, ABadCachedCopyIsDroppedAndFetchedAgainInTheSameRequest) {
    const SampleBundle sample = MakeBundle("hello");
    WebLimits capped;
    // The cap is exactly the size of the good file: that still passes, while a cached copy that
    // has grown does not.
    capped.maxBytes = sample.bytes.size();
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> damage;
        std::string reason;
    };
    // Each row damages the cached file in its own way and names the reason the warning has to
    // give.
    const std::vector<Case> cases = {
        {"flipped",
         [](const fs::path& file) {
             // Opening for both reading and writing keeps the old content; a plain output stream
             // would empty the file before the single byte is written.
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(-5, std::ios::end);
             f.put('\x7f');
         },
         "CRC mismatch"},
        {"cut", [](const fs::path& file) { fs::resize_file(file, 100); }, "(truncated)"},
        {"replaced", [](const fs::path& file) { std::ofstream(file) << "garbage"; },
         "not a bundle file"},
        // Left by a crash or another program: it must not fail every later run.
        {"folder",
         [](const fs::path& file) {
             // The file has to go first, since a folder cannot take a name that is in use.
             fs::remove(file);
             // The folder is not empty, so removing it takes more than deleting a single entry.
             fs::create_directories(file / "inside");
             std::ofstream(file / "inside" / "x") << "x";
         },
         "it is a folder"},
        // Never read: a copy past the download's own cap would fill memory the same way.
        {"grown",
         [](const fs::path& file) {
             // Append mode leaves the good bytes in front, so the size alone gives the copy away.
             std::ofstream(file, std::ios::app | std::ios::binary) << std::string(4096, '\0');
         },
         "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/bundles/" + c.name;
        const std::string url = m_http.Url(path);
        Serve(path, sample.bytes);
        EXPECT_EQ(Load(path, sample.version, sample.crc, capped)->error(), "");
        const std::vector<fs::path> files = CachedFiles();
        // Holds because the cache is cleared at the end of each round; the damage must hit the
        // file of this round.
        ASSERT_EQ(files.size(), 1u);
        c.damage(files[0]);

        // Starts after the first load, so the single warning counted below comes from meeting the
        // damaged copy.
        testsupport::LogCapture log;
        auto fetched = Load(path, sample.version, sample.crc, capped);
        EXPECT_EQ(fetched->error(), "");
        ASSERT_NE(fetched->assetBundle(), nullptr);
        EXPECT_EQ(fetched->assetBundle()->LoadText("hello.txt"), "hello");
        EXPECT_EQ(m_http.RequestCount(path), 2) << "downloaded again at once";
        ASSERT_EQ(log.Count(LogType::Warning), 1u);
        const std::string& warning = log.lines().back().message;
        EXPECT_THAT(warning, StartsWith("the cached copy of " + url + " is refused and removed: "));
        EXPECT_THAT(warning, HasSubstr(c.reason));
        // This matters most for the folder row, where a regular file must have taken the place of
        // the folder.
        ASSERT_TRUE(fs::is_regular_file(files[0]));
        EXPECT_EQ(fs::file_size(files[0]), sample.bytes.size()) << "a good copy in its place";

        EXPECT_EQ(Load(path, sample.version, sample.crc, capped)->error(), "");
        EXPECT_EQ(m_http.RequestCount(path), 2) << "answered from the new copy";
        // An assertion, because a leftover file would make the next round damage the wrong one.
        ASSERT_TRUE(BundleCache::ClearCache());
    }
}

TEST_F(BundleCacheTest, HttpStatusesOutside2xxAreErrors) {
    const SampleBundle sample = MakeBundle("hello");
    Serve("/bundles/good", sample.bytes);
    const std::string missingFile = (m_dir.path() / "none.bundle").string();
    struct Case {
        std::string url;
        std::string error;
    };
    // An empty error marks the row that succeeds. The file address shows that a missing local file
    // is reported through the same field.
    const std::vector<Case> cases = {
        {m_http.Url("/bundles/good"), ""},
        {m_http.Url("/bundles/missing"), "404 Not Found"},
        {m_http.Url("/status/500"), "500 Internal Server Error"},
        {m_http.Url("/status/403"), "403 Forbidden"},
        {"file://" + missingFile, "file not found: " + missingFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The plain and the cached load must report the same error for the same address.
        auto plain = WWW::LoadFile(c.url);
        ASSERT_TRUE(Wait(plain));
        EXPECT_EQ(plain->error(), c.error);
        auto cached = WWW::LoadFromCacheOrDownload(c.url, sample.version, sample.crc);
        ASSERT_TRUE(Wait(cached));
        EXPECT_EQ(cached->error(), c.error);
        // A bundle is there exactly when no error is expected, and the same holds for the cache
        // entry below.
        EXPECT_EQ(cached->assetBundle() != nullptr, c.error.empty());
        EXPECT_EQ(BundleCache::IsCached(c.url, sample.version), c.error.empty());
    }
    // Of all the rows, only the good one leaves a file.
    EXPECT_EQ(CachedFiles().size(), 1u);
}

TEST_F(BundleCacheTest, VersionsAreCachedApartAndClearCacheRemovesThemAll) {
    const SampleBundle first = MakeBundle("first");
    const SampleBundle second = MakeBundle("second");
    const std::string path = "/bundles/versioned";
    const std::string url = m_http.Url(path);
    Serve(path, first.bytes);
    // With crc 0 the version is compared with the content hash, so the server must hold the
    // matching file at each first load.
    EXPECT_EQ(Load(path, first.version, 0)->error(), "");
    EXPECT_TRUE(BundleCache::IsCached(url, first.version));
    EXPECT_FALSE(BundleCache::IsCached(url, second.version));

    Serve(path, second.bytes);
    auto newer = Load(path, second.version, 0);
    ASSERT_NE(newer->assetBundle(), nullptr);
    EXPECT_EQ(newer->assetBundle()->LoadText("hello.txt"), "second");
    // The server now has only the second bundle at this path, so the first can come only from the
    // cache.
    auto older = Load(path, first.version, 0);
    ASSERT_NE(older->assetBundle(), nullptr);
    EXPECT_EQ(older->assetBundle()->LoadText("hello.txt"), "first");
    EXPECT_EQ(m_http.RequestCount(path), 2);
    EXPECT_EQ(CachedFiles().size(), 2u);

    EXPECT_TRUE(BundleCache::ClearCache());
    EXPECT_FALSE(BundleCache::IsCached(url, first.version));
    EXPECT_FALSE(BundleCache::IsCached(url, second.version));
    EXPECT_TRUE(CachedFiles().empty());
    EXPECT_TRUE(BundleCache::ClearCache()) << "an empty cache clears too";
    EXPECT_EQ(Load(path, second.version, 0)->error(), "");
    // After clearing, the version is fetched anew, which makes the third request.
    EXPECT_EQ(m_http.RequestCount(path), 3);
}

TEST_F(BundleCacheTest, LoadFileOpensTheBundleWhenAskedAndHandsItOver) {
    const SampleBundle sample = MakeBundle("hello");
    Serve("/bundles/plain", sample.bytes);
    Serve("/bundles/text", BytesOf("just text"));

    auto www = WWW::LoadFile(m_http.Url("/bundles/plain"));
    // Asking early is allowed and gives null; it must not spoil the later call.
    EXPECT_EQ(www->assetBundle(), nullptr) << "not done yet";
    ASSERT_TRUE(Wait(www));
    AssetBundle* bundle = www->assetBundle();
    ASSERT_NE(bundle, nullptr);
    // Asking again returns the same object and does not open the bundle a second time.
    EXPECT_EQ(www->assetBundle(), bundle);
    // Ownership passes to the caller. From then on the request has no bundle to give and does not
    // open another, though its bytes stay readable.
    std::unique_ptr<AssetBundle> taken = www->TakeAssetBundle();
    EXPECT_EQ(taken.get(), bundle);
    EXPECT_EQ(www->assetBundle(), nullptr);
    EXPECT_EQ(www->TakeAssetBundle(), nullptr);
    EXPECT_EQ(taken->LoadText("hello.txt"), "hello");
    EXPECT_EQ(www->bytes(), sample.bytes);
    // LoadFile goes past the cache even when it fetches a valid bundle.
    EXPECT_FALSE(BundleCache::IsCached(www->url(), sample.version));

    testsupport::LogCapture log;
    auto text = WWW::LoadFile(m_http.Url("/bundles/text"));
    ASSERT_TRUE(Wait(text));
    EXPECT_EQ(text->text(), "just text");
    // The fetch succeeded, and asking for a bundle is what fails here: the call gives null and
    // logs one warning.
    EXPECT_EQ(text->assetBundle(), nullptr);
    EXPECT_EQ(text->error(), "") << "not being a bundle is no error of the fetch";
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
}

TEST_F(BundleCacheTest, DisposeStopsATransferAndCachesNothing) {
    const SampleBundle sample = MakeBundle("hello");
    auto www = WWW::LoadFromCacheOrDownload(m_http.Url("/slow"), sample.version, sample.crc);
    // Waits until the request has reached the server, so that a running transfer is stopped and
    // not one still queued.
    ASSERT_TRUE(testsupport::PollUntil([&] { return m_http.RequestCount("/slow") == 1; }));
    www->Dispose();
    // Done right after the call, without a tick: Dispose ends the request itself.
    EXPECT_TRUE(www->isDone());
    EXPECT_EQ(www->error(), "aborted");
    EXPECT_EQ(www->assetBundle(), nullptr);
    EXPECT_TRUE(www->bytes().empty());
    EXPECT_EQ(WebWorker::activeCount(), 0u);
    // A second call must be harmless.
    www->Dispose();
    // Lets the held handler finish, so that a late answer has its chance to do damage.
    m_http.gate().Open();
    // The server answers /slow before a later bundle is asked for: once that one is in, the
    // worker has seen whatever the stopped transfer could still have brought.
    ASSERT_TRUE(testsupport::PollUntil([&] { return m_slowAnswered.load(); }));
    const SampleBundle after = MakeBundle("after");
    Serve("/bundles/after", after.bytes);
    EXPECT_EQ(Load("/bundles/after", after.version, after.crc)->error(), "");
    EXPECT_FALSE(BundleCache::IsCached(m_http.Url("/slow"), sample.version));
    EXPECT_EQ(CachedFiles().size(), 1u) << "only the later bundle";
}

TEST_F(BundleCacheTest, WithoutAPersistentFolderNothingIsCached) {
    const SampleBundle sample = MakeBundle("hello");
    Serve("/bundles/nowhere", sample.bytes);
    ApplicationSettings settings = Application::settings();
    // The change is made on a copy of the settings and then applied; the cache folder follows the
    // current settings and not those the runtime started with.
    settings.persistentDataPath.clear();
    Application::SetSettings(settings);
    testsupport::LogCapture log;
    EXPECT_EQ(BundleCache::folder(), "");
    auto www = Load("/bundles/nowhere", sample.version, sample.crc);
    EXPECT_EQ(www->error(), "");
    // The download still works and gives its bundle; only storing it is skipped, with one warning.
    EXPECT_NE(www->assetBundle(), nullptr);
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
    EXPECT_FALSE(BundleCache::IsCached(www->url(), sample.version));
    EXPECT_TRUE(BundleCache::ClearCache());
    // Nothing may be written to the earlier folder either.
    EXPECT_FALSE(fs::exists(m_dir.path() / "persistent"));
}

TEST_F(BundleCacheTest, CreateRequestReadsInTheWorkerAndOpensOnTheMainThread) {
    const SampleBundle sample = MakeBundle("from disk");
    const fs::path good = m_dir.path() / "good.bundle";
    const fs::path text = m_dir.path() / "text.bundle";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anyone reads it.
    std::ofstream(good, std::ios::binary)
        .write(reinterpret_cast<const char*>(sample.bytes.data()), sample.bytes.size());
    std::ofstream(text) << "not one";
    std::vector<uint8_t> flipped = sample.bytes;
    // One changed bit in the last byte leaves the header valid and breaks the CRC.
    flipped.back() ^= 0x40;
    const fs::path damaged = m_dir.path() / "damaged.bundle";
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(flipped.data()), flipped.size());
    struct Case {
        fs::path path;
        std::string error;  // prefix
    };
    // The last row is a folder: it exists, so it is not reported as missing, but it cannot be read
    // as a file.
    const std::vector<Case> cases = {
        {good, ""},
        {m_dir.path() / "missing.bundle", "file not found: "},
        {text, "bundle '" + text.string() + "': not a bundle file"},
        {damaged, "bundle '" + damaged.string() + "': CRC mismatch"},
        {m_dir.path(), "cannot read "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto request = AssetBundleCreateRequest::LoadFromFileAsync(c.path.string());
        // Even a missing file is not reported at once; errors arrive through a later frame just as
        // bundles do.
        EXPECT_FALSE(request->isDone());
        ASSERT_TRUE(Wait(request));
        EXPECT_EQ(request->progress(), 1.0f);
        if (c.error.empty()) {
            EXPECT_EQ(request->error(), "");
            ASSERT_NE(request->assetBundle(), nullptr);
            // The bundle is moved out to the caller, so the request holds none afterwards.
            std::unique_ptr<AssetBundle> bundle = request->TakeAssetBundle();
            EXPECT_EQ(bundle->LoadText("hello.txt"), "from disk");
            EXPECT_EQ(request->assetBundle(), nullptr);
        } else {
            EXPECT_THAT(request->error(), StartsWith(c.error));
            EXPECT_EQ(request->assetBundle(), nullptr);
        }
    }
}

TEST_F(BundleCacheTest, CreateRequestsInFlightEachOpenTheirOwnFile) {
    constexpr int kFiles = 30;
    std::vector<std::shared_ptr<AssetBundleCreateRequest>> requests;
    for (int i = 0; i < kFiles; ++i) {
        const SampleBundle sample = MakeBundle(fmt::format("file {}", i));
        const fs::path path = m_dir.path() / fmt::format("b{}.bundle", i);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(sample.bytes.data()), sample.bytes.size());
    }
    for (int i = 0; i < kFiles; ++i) {
        // All requests start with no tick between them, so they are in flight together.
        requests.push_back(AssetBundleCreateRequest::LoadFromFileAsync(
            (m_dir.path() / fmt::format("b{}.bundle", i)).string()));
    }
    // Nothing changes between frames: a request started in this frame is done in a later one.
    EXPECT_FALSE(requests.front()->isDone());
    for (const auto& request : requests) {
        // Each wait ticks the whole runtime, so later requests move on while an earlier one is
        // waited for.
        ASSERT_TRUE(Wait(request));
    }
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_NE(requests[i]->assetBundle(), nullptr) << requests[i]->error();
        // Text and name both carry the index, so a result delivered to the wrong request would
        // show up here.
        EXPECT_EQ(requests[i]->assetBundle()->LoadText("hello.txt"), fmt::format("file {}", i));
        EXPECT_EQ(requests[i]->assetBundle()->name(),
                  (m_dir.path() / fmt::format("b{}.bundle", i)).string());
    }
}

}  // namespace
