/*
 * Checks the pieces that a file upload is put together from: the signature, a file's SHA-1 and the
 * multipart body. The body is built from JSON settings that give the boundary, the form fields and
 * the local file. One test compares it byte for byte, another sends it to a loopback server to see
 * that an independent parser finds the same parts. Failures come back as an empty optional with
 * the reason in the error text, and the tests hold that text to its exact wording.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/loop/Clock.h"
#include "engine/loop/Runtime.h"
#include "engine/web/WebRequest.h"

#include "platform/QCloudCos.h"
#include "startup/release/Base64.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WebPoll.h"

namespace {

// Copies by range and not as a C string, so zero bytes inside a body survive the comparison.
std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(QCloudCos, TheSignatureIsTheHmacFollowedByTheSource) {
    const std::string source = "The quick brown fox jumps over the lazy dog";
    std::string reason;
    const auto decoded = Base64::Decode(QCloudCos::Signature(source, "key"), &reason);
    ASSERT_TRUE(decoded) << reason;
    // An HMAC-SHA1 digest is 20 bytes long, and the source follows it unchanged. The sentence has
    // 43 characters, so 63 bytes are expected.
    ASSERT_EQ(decoded->size(), 20 + source.size());
    std::string hex;
    for (size_t i = 0; i < 20; ++i) {
        hex += fmt::format("{:02x}", (*decoded)[i]);
    }
    EXPECT_EQ(hex, "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
    EXPECT_EQ(std::string(decoded->begin() + 20, decoded->end()), source);
}

TEST(QCloudCos, FileDigests) {
    testsupport::TempDir dir;
    const std::string empty = (dir.path() / "empty").string();
    const std::string abc = (dir.path() / "abc").string();
    { std::ofstream(empty, std::ios::binary); }
    { std::ofstream(abc, std::ios::binary) << "abc"; }
    std::string error;
    EXPECT_EQ(QCloudCos::ComputeFileSHA1(empty, &error),
              "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(QCloudCos::ComputeFileSHA1(abc, &error), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A folder fails in the same way as a missing file. The error is cleared before each call, so
    // the text of one cannot pass for that of the other.
    for (const std::string& bad : {(dir.path() / "missing").string(), dir.path().string()}) {
        error.clear();
        EXPECT_EQ(QCloudCos::ComputeFileSHA1(bad, &error), std::nullopt) << bad;
        EXPECT_EQ(error, "cannot open " + bad);
    }
}

TEST(QCloudCos, TheBodyHoldsTheFieldsInOrderThenTheFile) {
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "voice 1.amr").string();
    {
        // The length is given because the content begins with a zero byte, which would otherwise
        // end the string at once. The literal is in two pieces because a hex escape takes all the
        // hex digits that follow, and "ab" would become part of it.
        std::ofstream(file, std::ios::binary) << std::string(
            "\0\x01"
            "ab",
            4);
    }
    const std::string settings = nlohmann::json{
        {"boundary", "XyZ"},
        {"contentDispositions", nlohmann::ordered_json{{"key", "a/b.amr"}, {"size", 4}}},
        {"localFile", file}}.dump();
    std::string error;
    const auto body = QCloudCos::BuildUploadContent(settings, &error);
    ASSERT_TRUE(body) << error;
    // Each part opens with a line break and two dashes before the boundary, and the end mark adds
    // two more dashes behind it. The number 4 is written as plain text, and of the file's path
    // only the last name goes into the header.
    EXPECT_EQ(Text(*body),
              std::string("\r\n--XyZ\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\na/b.amr"
                          "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"size\"\r\n\r\n4"
                          "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"fileContent\"; "
                          "filename=\"voice 1.amr\"\r\nContent-Type: application/octet-stream"
                          "\r\n\r\n") +
                  std::string("\0\x01"
                              "ab",
                              4) +
                  "\r\n--XyZ--\r\n");
    // The boundary alone is enough: with no fields and no file the body is just the end mark.
    const auto bare = QCloudCos::BuildUploadContent(R"({"boundary": "b"})", &error);
    ASSERT_TRUE(bare);
    EXPECT_EQ(Text(*bare), "\r\n--b--\r\n");
}

TEST(QCloudCos, SettingsThatWouldBreakTheBodyAreRefused) {
    testsupport::TempDir dir;
    // Both files are really created, so their cases can fail only because of the name and not
    // because the file cannot be opened.
    const std::string quoted = (dir.path() / "a\".txt").string();
    const std::string broken = (dir.path() / "a\r\nX-Evil: 1.txt").string();
    { std::ofstream(quoted) << "x"; }
    { std::ofstream(broken) << "x"; }
    struct Case {
        std::string settings;
        std::string error;
    };
    // The boundary, field names and file names are written into header lines. A quote there would
    // end the quoted name early, and a line break would begin a header of its own. Such values are
    // refused, not escaped, and the message shows them escaped so that it stays on one line. A
    // boundary that is no text, such as 7, is treated as absent.
    const Case cases[] = {
        {"[1]", "the upload settings are no JSON object"},
        {"{", "the upload settings are no JSON object"},
        {R"({"contentDispositions": {}})", "the upload settings have no \"boundary\""},
        {R"({"boundary": 7})", "the upload settings have no \"boundary\""},
        {R"({"boundary": "a\r\nX-Evil: 1"})", "the boundary must be a text of one line"},
        {R"({"boundary": "b", "contentDispositions": {"key\"; filename=\"x": "v"}})",
         R"(the form field name "key\"; filename=\"x" is not allowed)"},
        {R"({"boundary": "b", "contentDispositions": {"key\r\nX-Evil: 1": "v"}})",
         R"(the form field name "key\r\nX-Evil: 1" is not allowed)"},
        {nlohmann::json{{"boundary", "b"}, {"localFile", quoted}}.dump(),
         R"(the file name "a\".txt" is not allowed)"},
        {nlohmann::json{{"boundary", "b"}, {"localFile", broken}}.dump(),
         R"(the file name "a\r\nX-Evil: 1.txt" is not allowed)"},
        {nlohmann::json{{"boundary", "b"}, {"localFile", (dir.path() / "none").string()}}.dump(),
         "cannot open " + (dir.path() / "none").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        std::string error;
        EXPECT_EQ(QCloudCos::BuildUploadContent(c.settings, &error), std::nullopt);
        EXPECT_EQ(error, c.error);
    }
}

TEST(QCloudCos, AServerReadsTheBodyAsAMultipartForm) {
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "shot.jpg").string();
    std::string content(3000, 'j');
    // A zero byte halfway through: code that took the content for a C string would send 1500 bytes
    // instead of 3000.
    content[1500] = '\0';
    { std::ofstream(file, std::ios::binary) << content; }
    testsupport::LoopbackHttpServer http;
    std::mutex mutex;
    std::map<std::string, std::pair<std::string, std::string>> parts;  // name: filename, content
    http.server().Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
        // The handler runs on a thread of the server, so the map is filled and read under the same
        // lock.
        std::lock_guard lock(mutex);
        for (const auto& [name, part] : req.files) {
            parts[name] = {part.filename, part.content};
        }
        res.set_content("ok", "text/plain");
    });
    http.Start();
    engine::Runtime runtime(std::make_unique<engine::SimulatedClock>(), {});
    std::string error;
    const auto body = QCloudCos::BuildUploadContent(
        nlohmann::json{{"boundary", "----veldor7f3a"},
                       {"contentDispositions", {{"key", "shots/shot.jpg"}, {"op", "upload"}}},
                       {"localFile", file}}
            .dump(),
        &error);
    ASSERT_TRUE(body) << error;
    engine::WebRequestOptions options;
    options.method = "POST";
    // The header has to name the same boundary as the settings above, or the server could not find
    // where the parts begin.
    options.headers = {{"Content-Type", "multipart/form-data; boundary=----veldor7f3a"}};
    options.body = *body;
    const auto request = engine::WebRequest::Send(http.Url("/upload"), std::move(options));
    ASSERT_TRUE(testsupport::PollUntil([&] { return request->isDone(); }));
    EXPECT_EQ(request->responseCode(), 200) << request->error();
    // The server is stopped before the lock is taken, so the test never holds it while a handler
    // might still be waiting for it.
    http.Stop();
    std::lock_guard lock(mutex);
    // Two fields and the file. The count is checked first because operator[] on a map adds missing
    // names, and would itself change the size.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts["key"].second, "shots/shot.jpg");
    EXPECT_EQ(parts["op"].second, "upload");
    EXPECT_EQ(parts["fileContent"].first, "shot.jpg");
    EXPECT_EQ(parts["fileContent"].second, content);
}

}  // namespace
