/*
 * Drives HttpDownload against a local nginx and compares the file on disk with the published
 * content. The fixture starts a download as a routine on the host and pumps frames until it ends;
 * different URL paths make nginx answer with a part, the whole, an unknown length or slowly. Tests
 * then look at the file, the events, the error and, through the access log, the range asked for
 * and the status returned. A resume starts from the length of the file already on disk, so several
 * tests prepare that file first.
 */
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "engine/web/WebWorker.h"

#include "HttpTestSupport.h"
#include "net/HttpDownload.h"

using GameNet::HttpDownload;
using httptest::Pattern;
using httptest::ReadFile;
using httptest::WriteFile;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

constexpr size_t kSize = 300000;

/// What a download's events reported.
struct Events {
    std::vector<int64_t> lengths;
    std::vector<float> progress;
    int completes = 0;
};

// The delegates keep a reference to `events`, which must be alive whenever the download raises
// one. Subscribe before Begin, because a running download does not tell later subscribers.
void Subscribe(HttpDownload& download, Events& events) {
    download.eventContentLength += engine::Delegate<void(int64_t)>(
        [&events](int64_t length) { events.lengths.push_back(length); });
    download.eventProgress +=
        engine::Delegate<void(float)>([&events](float value) { events.progress.push_back(value); });
    download.eventComplete += engine::Delegate<void()>([&events] { ++events.completes; });
}

// Catches the infinity or NaN that dividing by a zero length would give.
bool AllFinite(const std::vector<float>& values) {
    for (const float v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

class HttpDownloadTest : public httptest::HttpTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its server.
        ASSERT_TRUE(m_nginx.Start());
        m_content = Pattern(kSize, 1);
        m_nginx.Publish("big.bin", m_content);
    }

    /// Starts the download's routine on the host.
    engine::RoutineHandle Begin(HttpDownload& download, std::string_view path,
                                const fs::path& file) {
        // The count must be taken before the routine starts; LastRequest uses it to tell a new log
        // line from older ones.
        m_logged = m_nginx.AccessLog().size();
        return host().StartRoutine(download.Start(m_nginx.Url(path), file.string()));
    }
    /// Runs a download to its end.
    bool Run(HttpDownload& download, std::string_view path, const fs::path& file) {
        const engine::RoutineHandle routine = Begin(download, path, file);
        // True means that the routine ended, not that the download succeeded; that is for error()
        // to say.
        return FramesUntil([&] { return !routine.isRunning(); });
    }
    /// The line of the last request since Begin. nginx writes it once the answer is out,
    /// which may be after the client has the answer.
    std::string LastRequest() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto lines = m_nginx.AccessLog();
        // Waits until the log has grown past the noted count. After five seconds it settles for
        // the last line there is, or an empty text, so a missing request cannot hang the test.
        while (lines.size() <= m_logged && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lines = m_nginx.AccessLog();
        }
        return lines.empty() ? std::string() : lines.back();
    }
    // SetUp creates neither of the two folders, so a download into a fresh directory has to make
    // them.
    fs::path File() const { return m_dir.path() / "downloads" / "deeper" / "big.bin"; }

    httptest::NginxServer m_nginx;
    std::string m_content;
    size_t m_logged = 0;  // access log lines before the last Begin
};

TEST_F(HttpDownloadTest, WithNoFileEverythingIsAskedForAndWritten) {
    HttpDownload download;
    Events events;
    Subscribe(download, events);
    const engine::RoutineHandle routine = Begin(download, "/big.bin", File());
    // Subscribers that come after the start do not reach this download.
    int late = 0;
    download.eventComplete += engine::Delegate<void()>([&late] { ++late; });
    ASSERT_TRUE(FramesUntil([&] { return !routine.isRunning(); }));

    EXPECT_EQ(download.error(), std::nullopt);
    EXPECT_EQ(ReadFile(File()), m_content);
    // Even with no file a range is asked for, from byte 0, so a complete download is answered with
    // 206 here and not 200.
    EXPECT_EQ(LastRequest(), R"(/big.bin "bytes=0-" 206)");
    EXPECT_THAT(events.lengths, ElementsAre(static_cast<int64_t>(kSize)));
    ASSERT_FALSE(events.progress.empty());
    EXPECT_FLOAT_EQ(events.progress.back(), 1.0f);
    EXPECT_EQ(events.completes, 1);
    EXPECT_EQ(late, 0);
}

TEST_F(HttpDownloadTest, BytesAlreadyThereAreKeptAndTheRestFollows) {
    WriteFile(File(), m_content.substr(0, 1000));
    HttpDownload download;
    Events events;
    Subscribe(download, events);
    ASSERT_TRUE(Run(download, "/big.bin", File()));

    EXPECT_EQ(download.error(), std::nullopt);
    EXPECT_EQ(ReadFile(File()), m_content);
    EXPECT_EQ(LastRequest(), R"(/big.bin "bytes=1000-" 206)");
    // Only the rest is announced, so progress ends above 1, yet finite.
    EXPECT_THAT(events.lengths, ElementsAre(static_cast<int64_t>(kSize - 1000)));
    ASSERT_FALSE(events.progress.empty());
    EXPECT_TRUE(AllFinite(events.progress));
    // Progress divides the size of the file so far by the announced length: 300000 / 299000, about
    // 1.003.
    EXPECT_FLOAT_EQ(events.progress.back(), static_cast<float>(kSize) / (kSize - 1000));
    EXPECT_EQ(events.completes, 1);
}

TEST_F(HttpDownloadTest, ADroppedDownloadKeepsWhatCameAndResumes) {
    HttpDownload download;
    Events events;
    Subscribe(download, events);
    const engine::RoutineHandle routine = Begin(download, "/slow/big.bin", File());
    ASSERT_TRUE(FramesUntil([&] { return !events.progress.empty(); }));
    // No frame runs between this call and the checks below, so StopRoutine itself must end the
    // request and close the file.
    host().StopRoutine(routine);

    // The request is gone and the file is closed, holding a prefix of the content.
    EXPECT_EQ(engine::WebWorker::activeCount(), 0u);
    EXPECT_FALSE(httptest::IsOpenHere(File()));
    const std::string partial = ReadFile(File());
    // The size has to lie strictly between nothing and everything, or the second download would
    // not be a resume: an empty file asks from byte 0 and a full one gets a 416.
    ASSERT_GT(partial.size(), 0u);
    ASSERT_LT(partial.size(), kSize);
    EXPECT_EQ(partial, m_content.substr(0, partial.size()));
    EXPECT_EQ(events.completes, 0);

    // A new object shows that resuming needs nothing but the file; no state is carried over from
    // the first download.
    HttpDownload again;
    ASSERT_TRUE(Run(again, "/big.bin", File()));
    EXPECT_EQ(again.error(), std::nullopt);
    EXPECT_EQ(ReadFile(File()), m_content);
    EXPECT_EQ(LastRequest(), fmt::format(R"(/big.bin "bytes={}-" 206)", partial.size()));
}

TEST_F(HttpDownloadTest, AServerThatGoesAwayMidwayLeavesAResumablePrefix) {
    HttpDownload download;
    Events events;
    Subscribe(download, events);
    const engine::RoutineHandle routine = Begin(download, "/slow/big.bin", File());
    ASSERT_TRUE(FramesUntil([&] { return !events.progress.empty(); }));
    m_nginx.Stop();
    ASSERT_TRUE(FramesUntil([&] { return !routine.isRunning(); }));

    // Cut short after a 206 is an error, not a success.
    ASSERT_TRUE(download.error());
    EXPECT_THAT(*download.error(),
                StartsWith(fmt::format("Url({}) request failed, response code: 206, ",
                                       m_nginx.Url("/slow/big.bin"))));
    EXPECT_EQ(events.completes, 0);
    const std::string partial = ReadFile(File());
    ASSERT_GT(partial.size(), 0u);
    ASSERT_LT(partial.size(), kSize);
    EXPECT_EQ(partial, m_content.substr(0, partial.size()));

    ASSERT_TRUE(m_nginx.Start());
    // The same object is started again. The new run clears the earlier error and the subscriptions
    // still hold, so `completes` goes from 0 to 1.
    ASSERT_TRUE(Run(download, "/big.bin", File()));
    EXPECT_EQ(download.error(), std::nullopt);
    EXPECT_EQ(ReadFile(File()), m_content);
    EXPECT_EQ(events.completes, 1);
}

TEST_F(HttpDownloadTest, ACompleteFileAskedAgainIsASuccess) {
    WriteFile(File(), m_content);
    // Noted before the download, so that an unchanged time can show the file was not written
    // again.
    const auto written = fs::last_write_time(File());
    HttpDownload download;
    Events events;
    Subscribe(download, events);
    ASSERT_TRUE(Run(download, "/big.bin", File()));

    EXPECT_EQ(download.error(), std::nullopt);
    // The last byte is number 299999, so asking from 300000 is past the end and nginx answers 416.
    // With the local length equal to the server's, that counts as success and raises the complete
    // event alone.
    EXPECT_EQ(LastRequest(), fmt::format(R"(/big.bin "bytes={}-" 416)", kSize));
    EXPECT_EQ(ReadFile(File()), m_content);
    EXPECT_EQ(fs::last_write_time(File()), written);
    EXPECT_TRUE(events.lengths.empty());
    EXPECT_TRUE(events.progress.empty());
    EXPECT_EQ(events.completes, 1);
}

TEST_F(HttpDownloadTest, AWholeFileAnswerReplacesThePartialFile) {
    // The server's file changed and it sends all of it, not the asked-for rest.
    WriteFile(File(), Pattern(1000, 2));
    HttpDownload download;
    Events events;
    Subscribe(download, events);
    // A 200 carries the content from byte 0, so the old 1000 bytes must go. Appending would leave
    // 301000 bytes with a wrong beginning.
    ASSERT_TRUE(Run(download, "/whole/big.bin", File()));

    EXPECT_EQ(download.error(), std::nullopt);
    EXPECT_EQ(LastRequest(), R"(/whole/big.bin "bytes=1000-" 200)");
    EXPECT_EQ(ReadFile(File()), m_content);
    EXPECT_THAT(events.lengths, ElementsAre(static_cast<int64_t>(kSize)));
    ASSERT_FALSE(events.progress.empty());
    EXPECT_FLOAT_EQ(events.progress.back(), 1.0f);
}

TEST_F(HttpDownloadTest, AnAnswerOfUnknownLengthGivesZeroProgress) {
    HttpDownload download;
    Events events;
    Subscribe(download, events);
    ASSERT_TRUE(Run(download, "/chunked/big.bin", File()));

    EXPECT_EQ(download.error(), std::nullopt);
    EXPECT_EQ(ReadFile(File()), m_content);
    EXPECT_TRUE(events.lengths.empty());
    // Needed before the next check, because Each also passes for an empty list.
    ASSERT_FALSE(events.progress.empty());
    EXPECT_THAT(events.progress, Each(0.0f));
    EXPECT_EQ(events.completes, 1);
}

TEST_F(HttpDownloadTest, AnswersThatDoNotContinueTheFileLeaveItAlone) {
    m_nginx.Publish("short.bin", Pattern(500, 3));
    struct Case {
        const char* path;
        std::string error;  // "{}" stands for the URL
    };
    const Case cases[] = {
        {"/missing.bin", "Url({}) request failed, response code: 404"},
        // The file here is longer than the server's: it is not a part of it.
        {"/short.bin", "Url({}) request failed, response code: 416"},
        {"/shifted.bin",
         "Url({}) request failed, response code: 206, Content-Range "
         "\"bytes 0-9/10\" does not start at byte 1000"},
        {"/unranged.bin",
         "Url({}) request failed, response code: 206, Content-Range \"\" does not start at "
         "byte 1000"},
    };
    // A pattern unlike the published ones, so that a single byte written from an answer would
    // show. Its 1000 bytes make each request ask from byte 1000: past the end of the 500-byte
    // short.bin, and not where the range of shifted.bin starts.
    const std::string partial = Pattern(1000, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WriteFile(File(), partial);
        HttpDownload download;
        Events events;
        Subscribe(download, events);
        ASSERT_TRUE(Run(download, c.path, File()));
        EXPECT_EQ(download.error(), fmt::format(fmt::runtime(c.error), m_nginx.Url(c.path)));
        EXPECT_EQ(ReadFile(File()), partial);
        EXPECT_TRUE(events.lengths.empty());
        EXPECT_TRUE(events.progress.empty());
        EXPECT_EQ(events.completes, 0);
    }
}

TEST_F(HttpDownloadTest, AFileThatCannotBeOpenedIsAnError) {
    // A directory in the file's place makes opening it for writing fail.
    fs::create_directories(File());
    HttpDownload download;
    ASSERT_TRUE(Run(download, "/big.bin", File()));
    EXPECT_EQ(download.error(), fmt::format("cannot open {} for writing", File().string()));
    // The file is opened before a request is sent, so nginx has nothing to log.
    EXPECT_TRUE(m_nginx.AccessLog().empty());
}

}  // namespace
