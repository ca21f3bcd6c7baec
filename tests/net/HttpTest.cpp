/*
 * Exercises the Http helper's requests (GET, form, multipart and raw POST, texture download) in
 * their callback and signal forms against loopback servers in the test process. Server handlers
 * run on the server's threads, while results are delivered as the test pumps frames; what the echo
 * handler records is therefore guarded by a mutex, and tests wait with FramesUntil. A gate holds
 * slow answers back and is opened at teardown, before the client connections and then the server
 * are shut down. The last tests cover reporting order, missing callbacks and the lifetime of the
 * helper's instance.
 */
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <stb_image_write.h>

#include "engine/loop/Runtime.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/Template.h"
#include "engine/routine/Wait.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/web/WebWorker.h"

#include "HttpTestSupport.h"
#include "net/Http.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/WebPoll.h"

using GameNet::Http;
using httptest::ToBytes;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// `called` tells a callback that has not run from one that has. After a success `error` is empty,
// and after a failure `content` is.
struct Outcome {
    bool called = false;
    std::optional<std::string> error;
    std::optional<std::string> content;
};

// The callback writes through a reference, so `outcome` must stay alive until the request has
// reported. Both arguments are copied, since they are references that need not outlast the call.
Http::CallbackHttp Record(Outcome& outcome) {
    return Http::CallbackHttp([&outcome](const std::optional<std::string>& error,
                                         const std::optional<std::string>& content) {
        outcome.called = true;
        outcome.error = error;
        outcome.content = content;
    });
}

/// What the server got for one POST.
struct Received {
    std::string body;
    httplib::Headers headers;
    // httplib puts the parsed sections of a multipart body here, keyed by section name; an unnamed
    // one sits under the empty key.
    httplib::MultipartFormDataMap files;
};

// httplib compares header names without regard to case and can hold several entries of one name.
// This gives one of them, so a test that cares about duplicates has to count them as well.
std::string HeaderOf(const httplib::Headers& headers, const std::string& name,
                     const char* fallback) {
    const auto it = headers.find(name);
    return it == headers.end() ? fallback : it->second;
}

/// RGBA pixels of a small image, rows top down as image files store them.
struct Image {
    int width;
    int height;
    std::vector<uint8_t> rgba;
};

// The six pixels all differ, so a swapped row or column shows up. Red runs 0, 40 to 200 and blue
// 255, 225 to 105, which keeps both within a byte, and unequal channels reveal a mixed-up order.
Image TestImage() {
    Image image{3, 2, {}};
    for (int i = 0; i < image.width * image.height; ++i) {
        image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(40 * i), 7,
                                             static_cast<uint8_t>(255 - 30 * i), 200});
    }
    return image;
}

std::string Png(const Image& image) {
    std::string out;
    // stb passes `&out` back as `context`, and the callback appends what it is given. The last
    // argument is the row stride: 3 pixels of 4 bytes, 12 bytes without padding.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<size_t>(size));
        },
        &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    return out;
}

class HttpRequestTest : public httptest::HttpTest {
protected:
    // The routes are registered before Start, because from then on httplib looks them up on its
    // own threads. Some handlers use members of this fixture, so the server has to be stopped
    // while those members still exist.
    HttpRequestTest() {
        httplib::Server& s = m_http.server();
        s.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // A 204 has no body by the rules of HTTP. The other codes send one, so that a test can
            // see it is not handed on as content.
            if (res.status != 204) {
                res.set_content("the server's own page", "text/plain");
            }
        });
        // Holds the answer back until the test ends.
        s.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            // Returns as soon as the gate opens, or after ten seconds if it stays shut.
            WaitForRelease(std::chrono::seconds(10));
            res.set_content("late", "text/plain");
        });
        // The head at once, then a byte now and then.
        s.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
            // httplib calls the provider again and again until sink.done(). One byte goes out
            // about every 200 milliseconds, so the head arrives at once but the body is far from
            // finished when a one-second time-out strikes.
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                sink.write("x", 1);
                if (WaitForRelease(std::chrono::milliseconds(200))) {
                    sink.done();
                }
                return true;
            });
        });
        s.Get("/image.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Png(TestImage()), "image/png");
        });
        s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on a server thread while the test may be reading the list through
            // received().
            std::lock_guard lock(m_mutex);
            m_received.push_back(Received{req.body, req.headers, req.files});
            res.set_content("posted", "text/plain");
        });
        m_http.Start();
    }

    ~HttpRequestTest() override {
        // Opened first, so that handlers still waiting in /hang or /drip can finish before the
        // server is stopped.
        m_http.gate().Open();
        // Closes the client's kept-alive connections, which would hold the server up.
        engine::WebWorker::Shutdown();
        m_http.Stop();
    }

    bool WaitForRelease(std::chrono::milliseconds max) { return m_http.gate().Wait(max); }

    std::string Url(std::string_view path) const { return m_http.Url(path); }
    // Returns a copy made under the lock, so a test can inspect it while the handlers remain free
    // to add more.
    std::vector<Received> received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    bool Await(const Outcome& outcome) {
        return FramesUntil([&] { return outcome.called; });
    }

    testsupport::LoopbackHttpServer m_http;
    std::mutex m_mutex;
    std::vector<Received> m_received;
};

// Success means exactly 200. A 204 is reported as an error although HTTP counts it among the
// successes, and the page that comes with a 404 or 500 is not passed on.
TEST_F(HttpRequestTest, GetGivesTheBodyOnlyForA200) {
    struct Case {
        const char* path;
        std::optional<std::string> error;  // "{}" stands for the URL
        std::optional<std::string> content;
    };
    const Case cases[] = {
        {"/text", std::nullopt, "hello"},
        {"/status/404", "Url({}) request failed, response code: 404", std::nullopt},
        {"/status/204", "Url({}) request failed, response code: 204", std::nullopt},
        {"/status/500", "Url({}) request failed, response code: 500", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome outcome;
        EXPECT_TRUE(Http::Get(Url(c.path), Record(outcome), 5));
        ASSERT_TRUE(Await(outcome));
        const std::string url = Url(c.path);
        // The expected texts come from a table, not from a literal at the call, so fmt needs
        // fmt::runtime to accept them as formats.
        EXPECT_EQ(outcome.error,
                  c.error ? std::optional(fmt::format(fmt::runtime(*c.error), url)) : c.error);
        EXPECT_EQ(outcome.content, c.content);
    }
}

TEST_F(HttpRequestTest, TransportFailuresCarryTheCodeAndTheTransportText) {
    // Starting and stopping a server gives a well-formed URL whose port has lost its listener,
    // which makes the connection itself fail.
    testsupport::LoopbackHttpServer closed;
    closed.Start();
    const std::string closedUrl = closed.Url("/text");
    closed.Stop();
    struct Case {
        std::string url;
        int timeout;
        std::string prefix;
        std::string detail;
    };
    // The rows differ in how far the exchange got, and the code in the message shows it: 0 before
    // a head has come, the real status after. "onnect" leaves out the first letter so that
    // "Connect" and "connect" both match.
    const Case cases[] = {
        // No head within the time-out: no code.
        {Url("/hang"), 1, "Url({}) request failed, response code: 0, ", "timed out"},
        // The head came, the body did not finish in time: the code stays.
        {Url("/drip"), 1, "Url({}) request failed, response code: 200, ", "timed out"},
        {closedUrl, 0, "Url({}) request failed, response code: 0, ", "onnect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Outcome outcome;
        Http::Get(c.url, Record(outcome), c.timeout);
        ASSERT_TRUE(Await(outcome));
        ASSERT_TRUE(outcome.error);
        EXPECT_THAT(*outcome.error, StartsWith(fmt::format(fmt::runtime(c.prefix), c.url)));
        EXPECT_THAT(*outcome.error, HasSubstr(c.detail));
        EXPECT_EQ(outcome.content, std::nullopt);
    }
}

// The order is that of the JSON text, so "b" stays ahead of "a". Numbers and booleans are sent as
// JSON writes them. In the text a space becomes "+", while "&", "=" and "/" become %26, %3D and
// %2F, and "é" becomes its two UTF-8 bytes, %C3%A9.
TEST_F(HttpRequestTest, PostSendsTheFieldsAsAFormInTheirOrder) {
    Outcome outcome;
    ASSERT_TRUE(Http::Post(
        Url("/echo"), R"({"fields": {"b": "x", "a": 1, "t": true, "f": 1.5, "s": "a b&c=d/é"}})",
        Record(outcome), 5));
    ASSERT_TRUE(Await(outcome));
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(outcome.content, "posted");
    const auto got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, "b=x&a=1&t=true&f=1.5&s=a+b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(HeaderOf(got[0].headers, "Content-Type", ""), "application/x-www-form-urlencoded");
}

TEST_F(HttpRequestTest, ContentTypeAndHeadersGoOutInTheirOrder) {
    // The catcher keeps the request as raw text. httplib's header map sorts by name and would lose
    // the order in which the lines were sent.
    httptest::RawHttpCatcher catcher;
    Outcome outcome;
    ASSERT_TRUE(Http::Post(catcher.Url("/form"), R"({"fields": {"k": "v"},
        "contentType": "text/x-custom",
        "headers": {"X-First": "1", "X-Second": "two", "X-Number": 3, "x-first": "again"}})",
                           Record(outcome), 5));
    ASSERT_TRUE(Await(outcome));
    EXPECT_EQ(outcome.content, "ok");
    const auto got = catcher.requests();
    ASSERT_EQ(got.size(), 1u);
    const std::string& request = got[0];
    EXPECT_THAT(request, StartsWith("POST /form HTTP/1.1\r\n"));
    // Looks for a whole header line, with the line breaks on both sides, and returns its position,
    // so that comparing positions compares the sending order. A missing line is reported here by
    // its text.
    const auto at = [&](std::string_view line) {
        const size_t found = request.find(fmt::format("\r\n{}\r\n", line));
        EXPECT_NE(found, std::string::npos) << line;
        return found;
    };
    // A later header of the same name replaces the earlier one in its place, and a value
    // that is not a text goes as no value.
    const size_t type = at("Content-Type: text/x-custom");
    const size_t first = at("X-First: again");
    const size_t second = at("X-Second: two");
    const size_t number = at("X-Number:");
    EXPECT_LT(type, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, number);
    // Starting one past the first match makes this find a second Content-Type line, if one was
    // sent.
    EXPECT_EQ(request.find("\r\nContent-Type:", type + 1), std::string::npos);
    EXPECT_EQ(request.find("X-First: 1"), std::string::npos);
    // The blank line ends the head; the body after it must be the form field and nothing more.
    EXPECT_THAT(request, ::testing::EndsWith("\r\n\r\nk=v"));
}

// A refusal takes the same path in each row: the call returns false, the next frame hands the
// error to the callback, and the log holds the same text as an error. One bad member refuses the
// whole request, as in the first row, where "ok" is usable but the array in "a" is not.
TEST_F(HttpRequestTest, SettingsThatCannotBeUsedStartNothingAndReachTheCallback) {
    enum class Op { Post, Multipart, Raw };
    struct Case {
        Op op;
        const char* jsonData;
        std::string error;
        // Set where the message goes on in the JSON parser's own words, which are not compared.
        bool prefixOnly = false;
    };
    // In the header rows, a value with a line break would put a second header line on the wire,
    // and a name with a space is not a valid header name. Both are refused rather than altered.
    const Case cases[] = {
        {Op::Post, R"({"fields": {"ok": 1, "a": [1, 2]}})",
         "Post AddField Invalid Argument: key = a, value = [1,2]"},
        {Op::Post, R"({"fields": {"n": null}})",
         "Post AddField Invalid Argument: key = n, value = null"},
        {Op::Post, R"({"fields": {"o": {"k": 1}}})",
         R"(Post AddField Invalid Argument: key = o, value = {"k":1})"},
        {Op::Post, "", "Post: jsonData is not a JSON object: [json.exception.parse_error", true},
        {Op::Post, R"({"fields": {"a": 1)", "Post: jsonData is not a JSON object: [json.exception",
         true},
        {Op::Post, "[1]", "Post: jsonData is not a JSON object: it is array"},
        {Op::Post, "null", "Post: jsonData is not a JSON object: it is null"},
        {Op::Post, R"({"fields": 3})", R"(Post: jsonData member "fields" is not a JSON object)"},
        {Op::Raw, R"({"contentType": 5})",
         R"(PostRawData: jsonData member "contentType" is not a text)"},
        {Op::Multipart, R"({"headers": ["X-A"]})",
         R"(PostMultipartFormData: jsonData member "headers" is not a JSON object)"},
        {Op::Raw, R"({"headers": {"X-A": "1\r\nX-Evil: 2"}})",
         R"(PostRawData: jsonData header "X-A" cannot be sent)"},
        {Op::Raw, R"({"headers": {"Bad Name": "1"}})",
         R"(PostRawData: jsonData header "Bad Name" cannot be sent)"},
        {Op::Multipart, "\"text\"",
         "PostMultipartFormData: jsonData is not a JSON object: it is string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jsonData);
        // Without this the log check at the end of the loop could be met by a message from an
        // earlier row.
        m_log.Clear();
        Outcome outcome;
        bool started = true;
        switch (c.op) {
            case Op::Post:
                started = Http::Post(Url("/echo"), c.jsonData, Record(outcome), 5);
                break;
            case Op::Multipart:
                started = Http::PostMultipartFormData(Url("/echo"), c.jsonData, ToBytes("data"),
                                                      Record(outcome), 5);
                break;
            case Op::Raw:
                started = Http::PostRawData(Url("/echo"), c.jsonData, ToBytes("data"),
                                            Record(outcome), 5);
                break;
        }
        EXPECT_FALSE(started);
        EXPECT_FALSE(outcome.called) << "reported in the completion pass, not during the call";
        Frames(1);
        ASSERT_TRUE(outcome.called);
        ASSERT_TRUE(outcome.error);
        if (c.prefixOnly) {
            EXPECT_THAT(*outcome.error, StartsWith(c.error));
        } else {
            EXPECT_EQ(*outcome.error, c.error);
        }
        EXPECT_EQ(outcome.content, std::nullopt);
        EXPECT_TRUE(m_log.Contains(engine::LogType::Error, *outcome.error));
    }
    // The signal form hears of it the same way.
    auto signal = Http::PostWaitForSignal(Url("/echo"), "[]", 5);
    // The settings have been refused by now, yet the signal is done one frame later, in step with
    // the callback form.
    EXPECT_FALSE(signal->isDone());
    Frames(1);
    EXPECT_TRUE(signal->isDone());
    EXPECT_EQ(signal->error(), "Post: jsonData is not a JSON object: it is array");
    // A failed signal holds no value; has_value() tells that apart from an empty text.
    EXPECT_FALSE(signal->Current().has_value());
    // The server's total covers the table rows as well as the signal call, so none of them reached
    // the network.
    EXPECT_EQ(m_http.TotalRequests(), 0);
    EXPECT_EQ(engine::WebWorker::activeCount(), 0u);
}

// The data is built with its length, 35, because it begins with a zero byte, where construction
// from a plain literal would stop and leave an empty text.
TEST_F(HttpRequestTest, MultipartSendsOneUnnamedSectionWithTheData) {
    // Bytes that look like multipart syntax must survive as data.
    const std::string data("\0\r\n--boundary\r\nContent-Type: x\r\n\r\n\xff", 35);
    Outcome outcome;
    ASSERT_TRUE(Http::PostMultipartFormData(Url("/echo"), R"({"headers": {"X-Token": "t"}})",
                                            ToBytes(data), Record(outcome), 5));
    ASSERT_TRUE(Await(outcome));
    EXPECT_EQ(outcome.error, std::nullopt);
    const auto got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_THAT(HeaderOf(got[0].headers, "Content-Type", ""),
                StartsWith("multipart/form-data; boundary="));
    EXPECT_EQ(HeaderOf(got[0].headers, "X-Token", ""), "t");
    ASSERT_EQ(got[0].files.size(), 1u);
    // The section is taken by position, as there is no name to look it up by.
    const httplib::MultipartFormData& section = got[0].files.begin()->second;
    EXPECT_EQ(section.name, "");
    EXPECT_EQ(section.filename, "");
    EXPECT_EQ(section.content_type, "application/octet-stream");
    EXPECT_EQ(section.content, data);
}

TEST_F(HttpRequestTest, RawDataIsTheBodyAsGiven) {
    // The nine bytes include a zero byte and one that is not valid UTF-8, so treating the body as
    // text would cut it or change it. The explicit length carries it past the zero.
    const std::string data("{\"k\":\0\x01\xfe}", 9);
    struct Case {
        const char* jsonData;
        const char* contentType;
    };
    const Case cases[] = {
        {"{}", "application/octet-stream"},
        {R"({"contentType": "application/json"})", "application/json"},
        // "headers" come after "contentType" and win.
        {R"({"contentType": "a/b", "headers": {"Content-Type": "c/d"}})", "c/d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jsonData);
        Outcome outcome;
        ASSERT_TRUE(Http::PostRawData(Url("/echo"), c.jsonData, ToBytes(data), Record(outcome), 5));
        ASSERT_TRUE(Await(outcome));
        EXPECT_EQ(outcome.content, "posted");
        const auto got = received();
        ASSERT_FALSE(got.empty());
        // The list grows from row to row, so the last entry belongs to the current request.
        EXPECT_EQ(got.back().body, data);
        // Shows that the header from "headers" replaced the "contentType" one. With two entries
        // HeaderOf would return just one and hide the other.
        EXPECT_EQ(got.back().headers.count("Content-Type"), 1u);
        EXPECT_EQ(HeaderOf(got.back().headers, "Content-Type", ""), c.contentType);
    }
}

// A texture asked for as non-readable still knows its size but gives no pixels, so the comparison
// of contents is made for the readable one.
TEST_F(HttpRequestTest, TextureDownloadDecodesTheImage) {
    const Image image = TestImage();
    for (const bool nonReadable : {false, true}) {
        SCOPED_TRACE(nonReadable);
        bool called = false;
        std::optional<std::string> error;
        std::shared_ptr<engine::Texture2D> texture;
        Http::DownloadTexture(
            Url("/image.png"), nonReadable,
            Http::CallbackTextureHttp([&](const std::optional<std::string>& e,
                                          const std::shared_ptr<engine::Texture2D>& t) {
                called = true;
                error = e;
                texture = t;
            }),
            5);
        ASSERT_TRUE(FramesUntil([&] { return called; }));
        EXPECT_EQ(error, std::nullopt);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width(), 3);
        EXPECT_EQ(texture->height(), 2);
        EXPECT_EQ(texture->isReadable(), !nonReadable);
        if (nonReadable) {
            EXPECT_TRUE(texture->pixels().empty());
            continue;
        }
        // Textures keep rows bottom up: the file's first row is the texture's last.
        std::vector<uint8_t> flipped(image.rgba.begin() + 12, image.rgba.end());
        // A row is 3 * 4 = 12 bytes, so the two rows trade places by putting bytes 12 to 23 before
        // bytes 0 to 11.
        flipped.insert(flipped.end(), image.rgba.begin(), image.rgba.begin() + 12);
        EXPECT_EQ(texture->pixels(), flipped);
    }
}

// A body that is not an image is a failure even with a good status. The message then names code
// 200, since the transfer itself went well, followed by the decoding trouble.
TEST_F(HttpRequestTest, TextureFailuresGiveNoTexture) {
    struct Case {
        const char* path;
        std::string error;
    };
    const Case cases[] = {
        {"/text", "Url({}) request failed, response code: 200, cannot decode the image: "},
        {"/status/404", "Url({}) request failed, response code: 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto signal = Http::DownloadTextureWaitForSignal(Url(c.path), false, 5);
        ASSERT_TRUE(FramesUntil([&] { return signal->isDone(); }));
        ASSERT_TRUE(signal->error());
        EXPECT_THAT(*signal->error(), StartsWith(fmt::format(fmt::runtime(c.error), Url(c.path))));
        EXPECT_FALSE(signal->Current().has_value());
    }
}

// `signal` is taken by value, so the suspended coroutine holds its own share of it. `resumed` is a
// reference and must outlive the routine.
engine::Routine AwaitSignal(std::shared_ptr<WaitForSignal> signal, bool& resumed) {
    co_await signal;
    resumed = true;
}

TEST_F(HttpRequestTest, SignalsHoldTheContentAndWakeWaitingRoutines) {
    auto texture = Http::DownloadTextureWaitForSignal(Url("/image.png"), true, 5);
    auto text = Http::GetWaitForSignal(Url("/text"), 5);
    auto missing = Http::GetWaitForSignal(Url("/status/404"), 5);
    bool resumed = false;
    // One signal is awaited by a routine and the other two are watched through isDone(), which
    // covers both ways of waiting.
    host().StartRoutine(AwaitSignal(texture, resumed));
    ASSERT_TRUE(FramesUntil([&] { return resumed && text->isDone() && missing->isDone(); }));

    EXPECT_EQ(texture->error(), std::nullopt);
    // The pointer form of any_cast gives null for another type instead of throwing, so the check
    // that follows also proves which type was stored: a shared pointer to the texture here, a
    // std::string for text below.
    const auto* image = std::any_cast<std::shared_ptr<engine::Texture2D>>(&texture->Current());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ((*image)->width(), 3);
    EXPECT_FALSE((*image)->isReadable());

    EXPECT_EQ(text->error(), std::nullopt);
    const auto* body = std::any_cast<std::string>(&text->Current());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(*body, "hello");

    EXPECT_EQ(missing->error(),
              fmt::format("Url({}) request failed, response code: 404", Url("/status/404")));
    EXPECT_FALSE(missing->Current().has_value());
}

TEST_F(HttpRequestTest, RequestsFinishedInOneFrameAreReportedNewestFirst) {
    std::vector<std::string> order;
    // The name is recorded before the throw, so a callback that fails still shows in `order`.
    const auto named = [&](std::string name, bool fail) {
        return Http::CallbackHttp([&order, name, fail](const std::optional<std::string>&,
                                                       const std::optional<std::string>&) {
            order.push_back(name);
            if (fail) {
                throw std::runtime_error("callback broke");
            }
        });
    };
    // Every request done before the frame that reports them.
    const auto finishAll = [] {
        // activeCount falls to 0 when the transfers end, before their callbacks have run. That
        // leaves the finished requests waiting together for one frame, which makes their order
        // observable.
        return testsupport::PollUntil([] { return engine::WebWorker::activeCount() == 0; });
    };
    Http::Get(Url("/text"), named("first", false), 5);
    Http::Get(Url("/text"), named("second", false), 5);
    Http::Get(Url("/text"), named("third", false), 5);
    ASSERT_TRUE(finishAll());
    Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"third", "second", "first"}));

    // A callback that throws ends the frame's walk; the rest come next frame.
    order.clear();
    Http::Get(Url("/text"), named("older", false), 5);
    Http::Get(Url("/text"), named("newer", true), 5);
    ASSERT_TRUE(finishAll());
    // Going newest first, the walk meets the throwing callback before "older". The next frame
    // delivers "older" and does not call "newer" again.
    Frames(1);
    EXPECT_EQ(order, std::vector<std::string>{"newer"});
    EXPECT_TRUE(
        m_log.Contains(engine::LogType::Exception,
                       fmt::format("Http callback of {} failed: callback broke", Url("/text"))));
    Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"newer", "older"}));
}

TEST_F(HttpRequestTest, ARequestWithNobodyToTellLogsItsError) {
    Http::Get(Url("/status/404"), {}, 5);
    Http::Get(Url("/text"), {}, 5);
    // With no callback to wait for, the test watches the helper's list of requests run empty. The
    // null check covers a helper that is not there.
    ASSERT_TRUE(FramesUntil([] {
        Http* http = Http::instance();
        return http != nullptr && http->requests().empty();
    }));
    const std::string url = Url("/status/404");
    EXPECT_TRUE(m_log.Contains(
        engine::LogType::Warning,
        fmt::format("request {} error: Url({}) request failed, response code: 404", url, url)));
    // The successful request had nobody to tell either, but it logs no warning, so the one counted
    // is that of the 404.
    EXPECT_EQ(m_log.Count(engine::LogType::Warning), 1u);
}

TEST_F(HttpRequestTest, TheInstanceSurvivesSceneLoadsAndComesBackWhenDestroyed) {
    Http* first = Http::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject()->name(), "Http");
    EXPECT_EQ(engine::GameObject::Find("Http"), first->gameObject());
    // The object lives in the scene that loading does not clear, which is why the same instance is
    // found after LoadScene.
    EXPECT_EQ(first->gameObject()->sceneHandle(),
              engine::SceneManager::dontDestroyOnLoadScene().handle());

    engine::SceneManager::RegisterScene("next",
                                        engine::Template::Parse(R"({"name": "Other"})", "next"));
    ASSERT_TRUE(engine::SceneManager::LoadScene("next"));
    Frames(2);
    EXPECT_EQ(Http::instance(), first);

    // The old instance's running requests go with it; a new one takes new requests.
    Http::Get(Url("/hang"), {}, 0);
    EXPECT_EQ(engine::WebWorker::activeCount(), 1u);
    // Ids are compared further down because a new object may be placed at the address of the
    // destroyed one, so unequal pointers could not be relied on. The id has to be read while
    // `first` still exists.
    const engine::ObjectId firstId = first->instanceId();
    engine::Destroy(first->gameObject());
    Frames(1);
    EXPECT_EQ(engine::WebWorker::activeCount(), 0u);
    Outcome outcome;
    Http::Get(Url("/text"), Record(outcome), 5);
    Http* second = Http::instance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->instanceId(), firstId);
    EXPECT_EQ(engine::GameObject::Find("Http"), second->gameObject());
    ASSERT_TRUE(Await(outcome));
    EXPECT_EQ(outcome.content, "hello");
}

// Both Http::instance() and GameObject::Find answer for the calling thread. The second thread
// makes a Runtime of its own before it asks, and after the join the first thread must still find
// its own helper and object.
TEST_F(HttpRequestTest, AClientOnAnotherThreadHasAHelperOfItsOwn) {
    Http* mine = Http::instance();
    ASSERT_NE(mine, nullptr);
    std::thread([mine] {
        engine::Runtime other;
        Http* theirs = Http::instance();
        // A failed ASSERT leaves just this lambda; the checks after the join still run.
        ASSERT_NE(theirs, nullptr);
        EXPECT_NE(theirs, mine);
        EXPECT_EQ(engine::GameObject::Find("Http"), theirs->gameObject());
    }).join();
    EXPECT_EQ(Http::instance(), mine);
    EXPECT_EQ(engine::GameObject::Find("Http"), mine->gameObject());
}

}  // namespace
