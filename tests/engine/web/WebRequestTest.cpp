/*
 * Runs web requests against a local HTTP server and against files in a temporary folder, and
 * checks what the caller sees of them. A test sends a request, polls on its own thread until the
 * request is done or a condition holds, then reads status, text, error and progress. Results and
 * callbacks arrive only through that polling, so the order of sending, polling and checking
 * matters. A gate shared with the server's handlers holds answers back, which lets tests look at a
 * transfer halfway or stop it there. Both fixtures shut the worker down after each test, so the
 * next one starts without requests.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "engine/loop/Runtime.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebWorker.h"

#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/WebPoll.h"

using namespace engine;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::PollUntil;

namespace {

// Size of each of the two pieces SendHalves writes. The full body is 100000 bytes, and tests
// compare download counts with this value to recognise the halfway point.
constexpr size_t kHalf = 50000;

// Repeats a to z, so index 26 is 'a' again. The second half of a 2 * kHalf body starts at 50000 %
// 26 = 2, with 'c', so halves that are swapped or delivered twice do not compare equal.
std::string Pattern(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<char>('a' + i % 26);
    }
    return out;
}

// Copies by the view's length, so zero bytes inside the text are kept.
std::vector<uint8_t> BodyBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Fixture for requests over HTTP. The handlers run on the server's threads and share the gate with
// the test body, which opens it when a held answer may go on.
class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        httplib::Server& s = m_http.server();
        // Without an X-Request header the value is empty and the text ends in a space, as in "GET
        // moved ". httplib also answers HEAD through this handler, without sending the body.
        s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Reply", "pong");
            res.set_header("X-Echo", req.get_header_value("X-Request"));
            res.set_content(fmt::format("GET {} {}", req.get_param_value("x"),
                                        req.get_header_value("X-Request")),
                            "text/plain");
        });
        // Puts the method in front of the body, so a test sees both what arrived and how it was
        // sent.
        const auto echoBody = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + " " + req.body, "application/octet-stream");
        };
        s.Post("/echo", echoBody);
        s.Put("/echo", echoBody);
        s.Delete("/echo", echoBody);
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content(fmt::format("status {}", res.status), "text/plain");
        });
        s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/echo?x=moved");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            m_http.gate().Wait(std::chrono::seconds(10));
            res.set_content("late", "text/plain");
        });
        // Half the body, then nothing until the gate opens.
        s.Get("/sized", [this](const httplib::Request&, httplib::Response& res) {
            // httplib calls the provider again with the new offset until the announced length is
            // written: first with 0, then with kHalf, where SendHalves waits for the gate.
            res.set_content_provider(2 * kHalf, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         return SendHalves(offset, sink);
                                     });
        });
        s.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t offset, httplib::DataSink& sink) {
                                                 // A chunked body announces no length, so the
                                                 // provider has to end it itself once both halves are
                                                 // out, at offset 100000.
                                                 if (offset == 2 * kHalf) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return SendHalves(offset, sink);
                                             });
        });
        m_http.ServeEndless("/endless", m_endlessEnded);
        m_http.Start();
    }

    // The requests are aborted before the server stops, so none of them is left waiting for an
    // answer. The count must drop to zero without another poll.
    void TearDown() override {
        WebWorker::Shutdown();
        EXPECT_EQ(WebWorker::activeCount(), 0u);
        m_http.Stop();
    }

    // The offset has to be 0 or kHalf, since a whole half is written from there. Offset 0 sends
    // bytes 0 to 49999 at once. Offset 50000 first waits for the gate, and false after ten seconds
    // makes httplib drop the response.
    bool SendHalves(size_t offset, httplib::DataSink& sink) {
        const std::string body = Pattern(2 * kHalf);
        if (offset == kHalf && !m_http.gate().Wait(std::chrono::seconds(10))) {
            return false;
        }
        return sink.write(body.data() + offset, kHalf);
    }

    void CheckProgress(const char* path, int64_t contentLength, float halfwayProgress);

    // Polls until the request is done and returns false if PollUntil gives up first. Tests assert
    // on it, because the checks that follow read final values.
    static bool Done(const std::shared_ptr<WebRequest>& request) {
        return PollUntil([&] { return request->isDone(); });
    }

    testsupport::LoopbackHttpServer m_http;
    // Atomic because the server gets it for /endless while the test thread polls it.
    std::atomic<bool> m_endlessEnded{false};
};

TEST_F(WebRequestTest, GetSendsAndReceivesHeaders) {
    WebRequestOptions options;
    options.headers = {{"X-Request", "ping"}};
    auto request = WebRequest::Send(m_http.Url("/echo?x=1"), std::move(options));
    ASSERT_TRUE(Done(request));
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->text(), "GET 1 ping");
    // The two lookups spell the names in another case than the server sent them, so header names
    // must match regardless of case.
    EXPECT_EQ(request->GetResponseHeader("x-reply"), "pong");
    EXPECT_EQ(request->GetResponseHeader("X-ECHO"), "ping");
    EXPECT_EQ(request->GetResponseHeader("X-Missing"), std::nullopt);
    // "GET 1 ping" is 3 + 1 + 1 + 1 + 4 = 10 bytes.
    EXPECT_EQ(request->contentLength(), 10);
    EXPECT_EQ(request->downloadedBytes(), 10u);
    EXPECT_EQ(request->progress(), 1.0f);
}

TEST_F(WebRequestTest, RedirectsAreFollowedAndOnlyTheLastHeadCounts) {
    auto request = WebRequest::Send(m_http.Url("/redirect"));
    ASSERT_TRUE(Done(request));
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->text(), "GET moved ");
    // Location was in the head of the redirect itself. Headers of an earlier answer must be
    // dropped when the next head arrives.
    EXPECT_EQ(request->GetResponseHeader("Location"), std::nullopt);
    EXPECT_EQ(request->GetResponseHeader("X-Reply"), "pong");
}

TEST_F(WebRequestTest, MethodsSendTheirBodies) {
    const std::string large = Pattern(300000);  // past the size where curl would wait for 100
    struct Case {
        std::string method;
        std::string body;
        std::string expected;
    };
    // The binary strings are built with explicit lengths, since a plain literal would end at the
    // zero byte: "bin", the zero and "ary" make 7, and "PUT " in front makes 11. HEAD expects no
    // text although its answer describes the body a GET would get.
    const std::vector<Case> cases = {
        {"POST", "a=1&b=2", "POST a=1&b=2"},
        {"POST", "", "POST "},
        {"POST", large, "POST " + large},
        {"PUT", std::string("bin\0ary", 7), std::string("PUT bin\0ary", 11)},
        {"DELETE", "", "DELETE "},
        {"HEAD", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " with " + std::to_string(c.body.size()) + " bytes");
        WebRequestOptions options;
        options.method = c.method;
        options.body = BodyBytes(c.body);
        // Not the form encoding curl names by default, which the server caps at 8 KB.
        options.headers = {{"Content-Type", "application/octet-stream"}};
        auto request = WebRequest::Send(m_http.Url("/echo"), std::move(options));
        ASSERT_TRUE(Done(request));
        EXPECT_EQ(request->error(), "");
        EXPECT_EQ(request->responseCode(), 200);
        // The sizes are compared on their own, so a failure shows two numbers. The contents go
        // through EXPECT_TRUE, which does not print 300000 bytes on a mismatch.
        EXPECT_EQ(request->text().size(), c.expected.size());
        EXPECT_TRUE(request->text() == c.expected);
    }
}

// An error status is still a complete answer: the code and the body are kept and error() stays
// empty. Only a failed transfer sets error().
TEST_F(WebRequestTest, HttpErrorStatusesAreNotTransportErrors) {
    for (const int status : {404, 500}) {
        auto request = WebRequest::Send(m_http.Url(fmt::format("/status/{}", status)));
        ASSERT_TRUE(Done(request));
        EXPECT_EQ(request->responseCode(), status);
        EXPECT_EQ(request->error(), "");
        EXPECT_EQ(request->text(), fmt::format("status {}", status));
    }
}

// The server holds every one of these back (until the gate opens, which it never does
// here), so only the limit can end them.
TEST_F(WebRequestTest, LimitsEndTransfersThatPassThem) {
    // One transfer and the limit that should end it. A code of 0 means that no response head
    // arrived, maxDownloaded is an upper bound rather than an exact count, and minTime catches a
    // limit that strikes too early.
    struct Case {
        const char* path;
        WebLimits limits;
        const char* error;  // a part of it; "" for success
        long code;
        uint64_t maxDownloaded;
        std::chrono::milliseconds minTime;
    };
    using std::chrono::milliseconds;
    // /slow sends no head before its limit, hence code 0, while /sized delivers its head and first
    // half before it stalls. /chunked announces no length, so its cap can only act once body bytes
    // arrive. The last row stays under its cap: "GET small " is 10 bytes of the 12 allowed. The
    // first row lets the 0.3 second time-out come up to 10 ms early.
    const Case cases[] = {
        {"/slow", {.timeoutSeconds = 0.3}, "Operation timed out after", 0, 0, milliseconds(290)},
        // Time-outs and stalls run off the worker's own clock, to the millisecond.
        {"/slow",
         {.stallSeconds = 0.2},
         "no data received for 0.2 seconds",
         0,
         0,
         milliseconds(200)},
        {"/sized",
         {.stallSeconds = 0.2},
         "no data received for 0.2 seconds",
         200,
         kHalf,
         milliseconds(200)},
        // BodyBytes that keep coming are no stall; the cap ends the endless body.
        {"/endless",
         {.stallSeconds = 0.5, .maxBytes = 400},
         "the answer is larger than 400 bytes",
         200,
         400,
         milliseconds(0)},
        // An announced length past the cap fails before a byte of the body is taken.
        {"/sized",
         {.maxBytes = 1000},
         "the answer is larger than 1000 bytes",
         200,
         0,
         milliseconds(0)},
        {"/chunked",
         {.maxBytes = 1000},
         "the answer is larger than 1000 bytes",
         200,
         1000,
         milliseconds(0)},
        {"/echo?x=small", {.stallSeconds = 1, .maxBytes = 12}, "", 200, 12, milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {} {}", c.path, c.limits.timeoutSeconds,
                                 c.limits.stallSeconds, c.limits.maxBytes));
        // Taken before the send, so the measured time covers the whole transfer. Only a lower
        // bound is checked, which a slow machine cannot break.
        const auto start = std::chrono::steady_clock::now();
        WebRequestOptions options;
        options.limits = c.limits;
        auto request = WebRequest::Send(m_http.Url(c.path), std::move(options));
        ASSERT_TRUE(Done(request));
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.minTime);
        // Success needs an exact comparison, because HasSubstr with an empty string matches any
        // error text.
        if (*c.error == '\0') {
            EXPECT_EQ(request->error(), "");
        } else {
            EXPECT_THAT(request->error(), HasSubstr(c.error));
        }
        EXPECT_EQ(request->responseCode(), c.code);
        // Both the counter and the stored bytes must respect the bound, so a piece that crosses
        // the cap may not be kept whole.
        EXPECT_LE(request->downloadedBytes(), c.maxDownloaded);
        EXPECT_LE(request->bytes().size(), c.maxDownloaded);
    }
}

TEST_F(WebRequestTest, RefusedConnectionIsATransportError) {
    const testsupport::RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    auto request = WebRequest::Send(fmt::format("http://127.0.0.1:{}/x", refusing.port()));
    ASSERT_TRUE(Done(request));
    // Leaves out the first letter so that both "Connect" and "connect" match.
    EXPECT_THAT(request->error(), HasSubstr("onnect"));
    EXPECT_EQ(request->responseCode(), 0);
}

TEST_F(WebRequestTest, UnsupportedSchemeIsATransportError) {
    auto request = WebRequest::Send("ftp://127.0.0.1/file");
    ASSERT_TRUE(Done(request));
    // Only the presence of an error is required, not its wording. The code stays 0 because there
    // is no HTTP answer.
    EXPECT_NE(request->error(), "");
    EXPECT_EQ(request->responseCode(), 0);
}

// The server holds the second half back, so the request must stop exactly halfway.
void WebRequestTest::CheckProgress(const char* path, int64_t contentLength, float halfwayProgress) {
    auto request = WebRequest::Send(m_http.Url(path));
    // The count can rest at exactly 50000 because the server sends nothing more until the gate
    // opens. All checks of the halfway state therefore have to come before Open.
    ASSERT_TRUE(PollUntil([&] { return request->downloadedBytes() == kHalf; }));
    EXPECT_FALSE(request->isDone());
    EXPECT_EQ(request->contentLength(), contentLength);
    EXPECT_EQ(request->responseCode(), 200);
    // Comparing floats exactly works here: 50000 / 100000 is 0.5, which a float holds without
    // rounding, and the other expected value is 0.
    EXPECT_EQ(request->progress(), halfwayProgress);
    m_http.gate().Open();
    ASSERT_TRUE(Done(request));
    EXPECT_EQ(request->progress(), 1.0f);
    EXPECT_TRUE(request->text() == Pattern(2 * kHalf));
}

TEST_F(WebRequestTest, ProgressWithContentLength) {
    CheckProgress("/sized", 2 * kHalf, 0.5f);
}

TEST_F(WebRequestTest, ProgressWithoutContentLengthStaysZeroUntilDone) {
    // A length of -1 stands for unknown. Without a total there is no fraction to report, so
    // progress stays at 0 and jumps to 1 when the request is done.
    CheckProgress("/chunked", -1, 0.0f);
}

TEST_F(WebRequestTest, StreamingHandsPiecesToTheMainThread) {
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int64_t> lengths;
    std::string received;
    bool offThread = false;
    WebRequestOptions options;
    options.onContentLength = [&](int64_t length) {
        // The flag is only ever set, never cleared, so one call on another thread is enough to
        // fail the check at the end.
        offThread |= std::this_thread::get_id() != mainThread;
        EXPECT_TRUE(received.empty()) << "the length comes before the body";
        lengths.push_back(length);
    };
    options.onData = [&](const uint8_t* data, size_t size) {
        offThread |= std::this_thread::get_id() != mainThread;
        received.append(reinterpret_cast<const char*>(data), size);
        // The second half is released only after the first has come through this callback. If
        // pieces were held back until the end of the transfer, the gate would stay shut and the
        // server would give up after ten seconds.
        if (received.size() >= kHalf) {
            m_http.gate().Open();
        }
        return true;
    };
    auto request = WebRequest::Send(m_http.Url("/sized"), std::move(options));
    ASSERT_TRUE(Done(request));
    EXPECT_EQ(request->error(), "");
    EXPECT_FALSE(offThread);
    EXPECT_EQ(lengths, std::vector<int64_t>{2 * kHalf});
    EXPECT_TRUE(received == Pattern(2 * kHalf));
    // A streamed body is not stored a second time in the request, but downloadedBytes still counts
    // all 100000 bytes.
    EXPECT_TRUE(request->bytes().empty());
    EXPECT_EQ(request->downloadedBytes(), 2 * kHalf);
}

// Every way of letting go of a request mid-transfer: afterwards no callback runs, the worker
// drops the connection, and nothing is left (ASan checks the memory at exit).
TEST_F(WebRequestTest, ReleasedRequestsStopWithoutLateCallbacks) {
    enum class How { Abort, DropLastReference, AnswerFalse, DropInsideCallback, Throw };
    for (const How how : {How::Abort, How::DropLastReference, How::AnswerFalse,
                          How::DropInsideCallback, How::Throw}) {
        SCOPED_TRACE(static_cast<int>(how));
        testsupport::LogCapture log;
        // The flag lives as long as the fixture. Left at true by the previous pass, it would
        // satisfy the wait below before this transfer has stopped.
        m_endlessEnded = false;
        auto pieces = std::make_shared<int>(0);
        std::shared_ptr<WebRequest> request;
        WebRequestOptions options;
        // The request is captured by reference because it is assigned only after Send returns; the
        // callback first runs in a later poll. The counter is captured by value, so its use count
        // shows when the callback is destroyed.
        options.onData = [&request, pieces, how](const uint8_t*, size_t) {
            ++*pieces;
            if (how == How::DropInsideCallback) {
                // Drops the last reference while the request is running this very callback. The
                // lines below still read how from the closure, so the callback must stay alive
                // until the call returns.
                request.reset();
            }
            if (how == How::Throw) {
                throw std::runtime_error("boom");
            }
            return how != How::AnswerFalse;
        };
        request = WebRequest::Send(m_http.Url("/endless"), std::move(options));
        // In the last three ways the callback ends the transfer itself during this poll. Only the
        // first two need the step that follows.
        ASSERT_TRUE(PollUntil([&] { return *pieces > 0; }));
        if (how == How::Abort) {
            request->Abort();
        } else if (how == How::DropLastReference) {
            request.reset();
        }
        // Read after the request has been let go, so any further call shows up as a difference
        // below.
        const int seen = *pieces;
        EXPECT_EQ(WebWorker::activeCount(), 0u);
        // The pointer is null in the two ways that drop the request, so only the others can be
        // asked for their final state.
        if (request) {
            EXPECT_TRUE(request->isDone());
            EXPECT_EQ(request->error(), "aborted");
        }
        ASSERT_TRUE(PollUntil([&] { return m_endlessEnded.load(); }))
            << "the server still sends: the transfer was not stopped";
        // The condition never holds, so this simply keeps polling for 50 ms and gives a late
        // callback the chance to run.
        PollUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(*pieces, seen);
        if (how == How::Throw) {
            EXPECT_TRUE(log.Contains(LogType::Error, "web request " + m_http.Url("/endless") +
                                                         ": callback failed: boom"));
        }
        EXPECT_EQ(pieces.use_count(), 1) << "callbacks are released with the transfer";
    }
}

TEST_F(WebRequestTest, ManyRequestsAtOnceEachGetTheirOwnAnswer) {
    std::vector<std::shared_ptr<WebRequest>> requests;
    for (int i = 0; i < 12; ++i) {
        requests.push_back(WebRequest::Send(m_http.Url(fmt::format("/echo?x={}", i))));
    }
    // Nothing has polled since the sends, so all twelve still count as active even if the server
    // has already answered some.
    EXPECT_EQ(WebWorker::activeCount(), requests.size());
    ASSERT_TRUE(PollUntil([&] { return WebWorker::activeCount() == 0; }));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(requests[i]->text(), fmt::format("GET {} ", i));
    }
}

TEST_F(WebRequestTest, ShutdownAbortsEverythingAndTheNextSendStartsAgain) {
    auto slow = WebRequest::Send(m_http.Url("/slow"));
    // Waits until the server has the request, so the shutdown meets a transfer in flight and not
    // one that has yet to start.
    ASSERT_TRUE(PollUntil([&] { return m_http.RequestCount("/slow") == 1; }));
    WebWorker::Shutdown();
    // Checked without a poll in between: Shutdown itself has to mark the request as done.
    EXPECT_TRUE(slow->isDone());
    EXPECT_EQ(slow->error(), "aborted");
    EXPECT_EQ(WebWorker::activeCount(), 0u);
    auto next = WebRequest::Send(m_http.Url("/echo?x=again"));
    ASSERT_TRUE(Done(next));
    EXPECT_EQ(next->text(), "GET again ");
}

// Fixture for file and jar addresses. It needs no server, only a temporary folder whose files each
// test writes itself.
class WebLocalUrlTest : public ::testing::Test {
protected:
    void TearDown() override { WebWorker::Shutdown(); }

    void Write(const std::string& relative, std::string_view text) {
        const std::filesystem::path path = m_dir.path() / relative;
        // Opening a file does not create its folders, so without this a name such as "Raw/raw.txt"
        // would leave nothing on disk and no error here.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    testsupport::TempDir m_dir;
};

TEST_F(WebLocalUrlTest, BuiltinDataFolderFormsReadPlainFiles) {
    Write("plain.txt", "plain");
    Write("inner.txt", "from the package");
    Write("Raw/raw.txt", "raw");
    Write("StreamingAssets/sa.txt", "streaming");
    Write("empty.txt", "");
    const std::string dir = m_dir.path().string();
    struct Case {
        std::string url;
        long code;
        std::string text;
        std::string error;  // prefix
    };
    // In the jar form "!/assets" drops out of the path, so "!/assets/inner.txt" reads inner.txt
    // directly in the folder. The scheme may be in capitals. A path that leads through a plain
    // file counts as not found, with 404, while a folder does exist but cannot be read, which
    // gives code 0.
    const std::vector<Case> cases = {
        {"file://" + dir + "/plain.txt", 200, "plain", ""},
        {"jar:file://" + dir + "!/assets/inner.txt", 200, "from the package", ""},
        {"file://" + dir + "/Raw/raw.txt", 200, "raw", ""},
        {"file://" + dir + "/StreamingAssets/sa.txt", 200, "streaming", ""},
        {"FILE://" + dir + "/empty.txt", 200, "", ""},
        {"file://" + dir + "/none.txt", 404, "", "file not found: " + dir + "/none.txt"},
        {"jar:file://" + dir + "!/assets/none.txt", 404, "",
         "file not found: " + dir + "/none.txt"},
        {"file://" + dir + "/plain.txt/below", 404, "", "file not found: "},
        {"file://" + dir + "/Raw", 0, "", "cannot read " + dir + "/Raw: it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = WebRequest::Send(c.url);
        ASSERT_TRUE(PollUntil([&] { return request->isDone(); }));
        EXPECT_EQ(request->responseCode(), c.code);
        EXPECT_EQ(request->text(), c.text);
        if (c.error.empty()) {
            // An empty prefix would match any error, so success is compared exactly. The length of
            // an empty file must be 0, not the -1 of an unknown length.
            EXPECT_EQ(request->error(), "");
            EXPECT_EQ(request->contentLength(), static_cast<int64_t>(c.text.size()));
        } else {
            EXPECT_THAT(request->error(), StartsWith(c.error));
        }
    }
}

TEST_F(WebLocalUrlTest, FileReadsStreamAndChangeStateOnlyInPoll) {
    Write("data.bin", Pattern(1000));
    std::string received;
    int64_t length = 0;
    WebRequestOptions options;
    options.onContentLength = [&](int64_t n) { length = n; };
    options.onData = [&](const uint8_t* data, size_t size) {
        received.append(reinterpret_cast<const char*>(data), size);
        return true;
    };
    auto request =
        WebRequest::Send("file://" + (m_dir.path() / "data.bin").string(), std::move(options));
    // The worker is long done with a small file; nothing shows until the main thread polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Code, state and callbacks must all be untouched here, so a caller never sees a request
    // change between two polls.
    EXPECT_FALSE(request->isDone());
    EXPECT_EQ(request->responseCode(), 0);
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(PollUntil([&] { return request->isDone(); }));
    EXPECT_EQ(length, 1000);
    EXPECT_EQ(received, Pattern(1000));
    EXPECT_TRUE(request->bytes().empty());
}

TEST_F(WebLocalUrlTest, FileReadsInFlightEachGetTheirOwnAnswerAndReleasedOnesStaySilent) {
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) {
        // Each file has its own length, from 1000 to 1039 bytes, so an answer given to the wrong
        // request differs at least in size.
        Write(fmt::format("f{}.bin", i), Pattern(1000 + i));
    }
    auto calls = std::make_shared<int>(0);
    std::vector<std::shared_ptr<WebRequest>> kept;
    for (int i = 0; i < kFiles; ++i) {
        WebRequestOptions options;
        // Only the odd requests get callbacks, and they are the ones released, so the counter has
        // to stay at 0 until the end.
        if (i % 2 == 1) {
            options.onContentLength = [calls](int64_t) { ++*calls; };
            options.onData = [calls](const uint8_t*, size_t) { return ++*calls > 0; };
        }
        auto request = WebRequest::Send(
            "file://" + (m_dir.path() / fmt::format("f{}.bin", i)).string(), std::move(options));
        // The odd ones are released at once, most of them before a reader has taken them.
        kept.push_back(i % 2 == 0 ? request : nullptr);
    }
    // 20 of the 40 remain: a released request leaves the count at once, without a poll.
    EXPECT_EQ(WebWorker::activeCount(), static_cast<size_t>(kFiles / 2));
    ASSERT_TRUE(PollUntil([] { return WebWorker::activeCount() == 0; }));
    for (int i = 0; i < kFiles; i += 2) {
        EXPECT_EQ(kept[i]->responseCode(), 200) << i;
        EXPECT_EQ(kept[i]->text(), Pattern(1000 + i)) << i;
    }
    PollUntil([] { return false; }, std::chrono::milliseconds(50));
    // Zero calls after the extra polling shows that results already read for released requests
    // were thrown away, not delivered.
    EXPECT_EQ(*calls, 0);
    EXPECT_EQ(calls.use_count(), 1) << "callbacks are released with the request";
}

TEST_F(WebLocalUrlTest, ShutdownAbortsQueuedFileReadsAndTheNextReadStartsAgain) {
    Write("a.txt", "again");
    std::vector<std::shared_ptr<WebRequest>> requests;
    // Nothing polls between these sends and the shutdown, so all 30 are unfinished for the caller,
    // even those a reader has already read.
    for (int i = 0; i < 30; ++i) {
        requests.push_back(WebRequest::Send("file://" + (m_dir.path() / "a.txt").string()));
    }
    WebWorker::Shutdown();
    for (const auto& request : requests) {
        EXPECT_TRUE(request->isDone());
        EXPECT_EQ(request->error(), "aborted");
    }
    EXPECT_EQ(WebWorker::activeCount(), 0u);
    // Sent without any explicit restart: the first Send after a shutdown has to bring the file
    // readers back.
    auto next = WebRequest::Send("file://" + (m_dir.path() / "a.txt").string());
    ASSERT_TRUE(PollUntil([&] { return next->isDone(); }));
    EXPECT_EQ(next->text(), "again");
}

TEST_F(WebLocalUrlTest, TheFrameLoopPollsTheWorker) {
    Write("a.txt", "ticked");
    // Declared before the request, so the request is released first when the test ends.
    Runtime runtime;
    auto request = WebRequest::Send("file://" + (m_dir.path() / "a.txt").string());
    // Polls only through Tick, never directly. The loop gives up after 1000 frames of at least 2
    // ms, about two seconds, so a frame loop that does not poll fails the test instead of hanging
    // it.
    for (int frame = 0; frame < 1000 && !request->isDone(); ++frame) {
        runtime.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->text(), "ticked");
}

}  // namespace
