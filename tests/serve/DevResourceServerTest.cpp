/*
 * Tests DevResourceServer over HTTP on loopback, against a small file tree made afresh for each
 * test. Ordinary requests go through httplib; where the exact bytes, a cut connection or silence
 * matter, a raw LoopbackSocket is used instead. Most tests check an answer from three sides: what
 * the client received, the request and byte counts the server keeps per path, and its log line of
 * method, path, status and body bytes, with the fault named at the end if one applied. Fault rules
 * added at run time replace, delay, cut or hold back answers. The later tests hold many
 * connections at once and check that Stop ends them.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "LoopbackSocket.h"
#include "ServeTestSupport.h"
#include "app/serve/DevResourceServer.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using servetest::LineLog;
using servetest::LoopbackSocket;
using ::testing::HasSubstr;

namespace {

constexpr const char* kManifest = "/veldor2020/startup_manifest";
constexpr const char* kVersion = "/veldor2020/1/Android/res_version";
constexpr const char* kBundle = "/veldor2020/1/Android/assets/big.unity3d";
// Over one 64 KiB read of the server, so whole and ranged answers cross a chunk boundary.
constexpr size_t kBundleSize = 100000;

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The pattern i * 7 alone repeats every 256 bytes, so a chunk sent from the wrong offset could
// still match. Adding i / 251 shifts it as it goes: byte 0 is 0, while byte 65536 is 261 & 0xFF =
// 5.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// A release's server tree in a temporary folder, with a secret beside it that no request
// may reach, and the server on a free port.
class DevResourceServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is a subfolder, which leaves room for secret.txt beside it, outside what is
        // served.
        root = dir.path() / "server";
        bundle = Pattern(kBundleSize);
        WriteFile(root / "veldor2020/startup_manifest", "{\"resource_dict\":{}}");
        WriteFile(root / "veldor2020/1/Android/res_version", "line one\nline two\n");
        WriteFile(root / "veldor2020/1/Android/assets/big.unity3d", bundle);
        WriteFile(root / "empty", "");
        WriteFile(dir.path() / "secret.txt", "SECRET");
        // One link leads out of the root and one stays inside; the server must refuse the first
        // and follow the second.
        fs::create_symlink(dir.path() / "secret.txt", root / "link-out");
        fs::create_symlink(root / "veldor2020/startup_manifest", root / "link-in");
        server = std::make_unique<DevResourceServer>(root);
        server->SetLog(log.Sink());
        std::string error;
        ASSERT_TRUE(server->Start(0, &error)) << error;
        ASSERT_GT(server->port(), 0);
    }

    // Each call makes a new client and so a new connection. The read timeout turns an answer that
    // never comes into a failed result after 10 s instead of a hung test.
    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(10, 0);
        return client;
    }

    httplib::Result Get(const std::string& path, const httplib::Headers& headers = {}) const {
        return Client().Get(path.c_str(), headers);
    }

    // The leading slash is dropped because joining a path with an absolute one discards the left
    // side, which would read from the file system's root instead of the tree.
    std::string Contents(const char* path) const {
        std::ifstream in(root / (path + 1), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Members are destroyed in reverse order, so the server goes first, then the log it was given,
    // and the folder it serves last.
    testsupport::TempDir dir;
    fs::path root;
    std::string bundle;
    LineLog log;
    std::unique_ptr<DevResourceServer> server;
};

TEST_F(DevResourceServerTest, ServesFilesIgnoringTheQueryAndCountsByPath) {
    const std::string manifest = Contents(kManifest);
    // The query is not part of the path that is counted, so all three requests add up under the
    // manifest's path: 3 requests of 20 bytes, 60 in total.
    for (const std::string query : {"?t=1700000000", "?v=3", ""}) {
        auto res = Get(kManifest + query);
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, manifest);
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(manifest.size()));
    }
    auto res = Get(kBundle);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 100000 bytes of binary.
    EXPECT_TRUE(res->body == bundle) << "whole bundle differs, size " << res->body.size();
    EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");

    EXPECT_EQ(server->RequestCount(kManifest), 3);
    const auto counts = server->RequestCounts();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts.at(kManifest).bytes, static_cast<int64_t>(3 * manifest.size()));
    EXPECT_EQ(counts.at(kBundle).requests, 1);
    EXPECT_EQ(counts.at(kBundle).bytes, static_cast<int64_t>(kBundleSize));
    EXPECT_TRUE(log.Has(fmt::format("GET {} 200 {}", kManifest, manifest.size())));
    EXPECT_TRUE(log.Has(fmt::format("GET {} 200 {}", kBundle, kBundleSize)));

    server->ResetCounts();
    EXPECT_TRUE(server->RequestCounts().empty());
}

// One Range header and its expected answer. For a 416 both first and length are 0, so the expected
// body is empty and the announced length is 0.
struct RangeCase {
    const char* range;
    int status;
    size_t first;              // of the expected body in the bundle
    size_t length;             // of the expected body
    const char* contentRange;  // "" when none
};

TEST_F(DevResourceServerTest, AnswersSingleByteRanges) {
    // Range ends are inclusive, so 65530-65545 is 16 bytes, and it crosses the 64 KiB mark at
    // 65536. A form such as -100 asks for the last 100 bytes, from 100000 - 100 = 99900, and a
    // suffix longer than the file gives the whole file, still as a 206.
    const RangeCase cases[] = {
        {"bytes=0-9", 206, 0, 10, "bytes 0-9/100000"},
        {"bytes=65530-65545", 206, 65530, 16, "bytes 65530-65545/100000"},
        {"bytes=99000-", 206, 99000, 1000, "bytes 99000-99999/100000"},
        {"bytes=-100", 206, 99900, 100, "bytes 99900-99999/100000"},
        {"bytes=-200000", 206, 0, kBundleSize, "bytes 0-99999/100000"},
        // An end past the file is clamped to it.
        {"bytes=99990-500000", 206, 99990, 10, "bytes 99990-99999/100000"},
        {"bytes=99999-99999", 206, 99999, 1, "bytes 99999-99999/100000"},
        {"bytes=100000-100010", 416, 0, 0, "bytes */100000"},
        {"bytes=100000-", 416, 0, 0, "bytes */100000"},
        {"bytes=-0", 416, 0, 0, "bytes */100000"},
        // Several ranges: the whole file, as a server may answer.
        {"bytes=0-1,5-6", 200, 0, kBundleSize, ""},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.range);
        auto res = Get(kBundle, {{"Range", c.range}});
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length));
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
        EXPECT_TRUE(res->body == bundle.substr(c.first, c.length))
            << "body of " << res->body.size() << " bytes differs";
    }
    // The log counts the body bytes of the range, not the size of the file.
    EXPECT_TRUE(log.Has(fmt::format("GET {} 206 10", kBundle)));
    EXPECT_TRUE(log.Has(fmt::format("GET {} 416 0", kBundle)));
}

TEST_F(DevResourceServerTest, EmptyFileHasNoSatisfiableRange) {
    auto whole = Get("/empty");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Length"), "0");
    // An empty file has no byte 0, so even an open range from the start cannot be met, while a
    // plain request still gets a 200.
    for (const char* range : {"bytes=0-", "bytes=-1"}) {
        auto res = Get("/empty", {{"Range", range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 416) << range;
        EXPECT_EQ(res->get_header_value("Content-Range"), "bytes */0");
    }
}

// cpp-httplib answers a Range header it cannot parse before any handler runs; the answer
// is still counted and logged, just after it is sent, and only once.
TEST_F(DevResourceServerTest, UnparsableRangeIsCountedAndLogged) {
    auto res = Get(kVersion, {{"Range", "bytes=abc"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 416);
    // The line is written after the answer is sent, so the client may get here first; the count is
    // read only once the line is there.
    ASSERT_TRUE(log.WaitFor(fmt::format("GET {} 416 0", kVersion), 10s));
    EXPECT_EQ(server->RequestCount(kVersion), 1);
    auto after = Get(kVersion);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_TRUE(log.Has(fmt::format("GET {} 200 18", kVersion)));
    // The 18 bytes above are the two nine-byte lines of the file. Exactly two log lines for two
    // requests show that the refused one was not logged a second time.
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(DevResourceServerTest, HeadAnnouncesTheLengthWithoutABody) {
    auto res = Client().Head(kBundle);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(kBundleSize));
    EXPECT_TRUE(res->body.empty());
    // The announced length is 100000, but the log and the byte count hold what was sent as body,
    // which is nothing.
    EXPECT_TRUE(log.Has(fmt::format("HEAD {} 200 0", kBundle)));
    EXPECT_EQ(server->RequestCounts().at(kBundle).bytes, 0);

    // Read from the wire: a HEAD answer must not be followed by body bytes.
    LoopbackSocket socket(server->port());
    // httplib reads no body after a HEAD, so stray bytes would go unnoticed there. On the raw
    // socket the answer must end with the blank line that closes the headers.
    ASSERT_TRUE(socket.Send(
        fmt::format("HEAD {} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", kManifest)));
    const auto raw = socket.ReadUntilClosed(10s);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->ends_with("\r\n\r\n")) << *raw;
}

TEST_F(DevResourceServerTest, MissingFilesAndFoldersAre404) {
    // Folders are not listed, with or without the trailing slash; they answer just like a missing
    // file.
    for (const char* path : {"/nothing", "/veldor2020", "/veldor2020/", "/", "/veldor2020/1/x"}) {
        auto res = Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_TRUE(res->body.empty());
    }
    EXPECT_TRUE(log.Has("GET /nothing 404 0"));
    // The manifest exists, so the 405 is about the method and not the path.
    auto post = Client().Post(kManifest, "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
}

TEST_F(DevResourceServerTest, NoPathLeavesTheFolder) {
    // Sent byte for byte, as a hostile client would: no client-side normalising.
    const char* escapes[] = {
        "/../secret.txt",
        "/veldor2020/../../secret.txt",
        "/%2e%2e/secret.txt",
        "/veldor2020/..%2F..%2Fsecret.txt",
        "//etc/passwd",
        "/%2Fetc/passwd",
        "/veldor2020/./startup_manifest",
        "/link-out",
        "/veldor2020\\..\\..\\secret.txt",
        "/empty%00.txt",
    };
    for (const char* path : escapes) {
        SCOPED_TRACE(path);
        LoopbackSocket socket(server->port());
        ASSERT_TRUE(socket.Send(
            fmt::format("GET {} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", path)));
        const auto raw = socket.ReadUntilClosed(10s);
        ASSERT_TRUE(raw);
        EXPECT_THAT(*raw, HasSubstr("HTTP/1.1 403 "));
        // Checked apart from the status, as a 403 whose body carried the file would still be a
        // leak.
        EXPECT_THAT(*raw, ::testing::Not(HasSubstr("SECRET")));
    }
    // Control bytes of a path reach the log escaped, never as a line break.
    EXPECT_TRUE(log.Has("GET /empty%00.txt 403 0"));
    // %0A decodes to a line break. Such a name is merely not found, unlike the zero byte above,
    // which is refused.
    EXPECT_EQ(Get("/a%0Ab")->status, 404);
    EXPECT_TRUE(log.Has("GET /a%0Ab 404 0"));
    // A link that stays inside is followed.
    auto inside = Get("/link-in");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->status, 200);
    EXPECT_EQ(inside->body, Contents(kManifest));
}

TEST_F(DevResourceServerTest, GameServerEndpointTellsWhereToConnect) {
    // Until a port is set the endpoint answers 404 like a missing file, and that request counts
    // too, which makes 2 at the end.
    auto unknown = Get("/dev/gameserver");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    server->SetGameServerPort(4567);
    auto known = Get("/dev/gameserver?t=1");
    ASSERT_TRUE(known);
    EXPECT_EQ(known->status, 200);
    EXPECT_EQ(known->get_header_value("Content-Type"), "application/json");
    const auto where = nlohmann::json::parse(known->body);
    EXPECT_EQ(where, nlohmann::json({{"host", "127.0.0.1"}, {"port", 4567}}));
    EXPECT_EQ(server->RequestCount("/dev/gameserver"), 2);
}

TEST_F(DevResourceServerTest, StatusAndBodyFaultsReplaceTheAnswer) {
    // The returned id is the handle for removing the rule. Without Once a rule stays, so both
    // requests get the 503, and removing it a second time reports false.
    const int unavailable =
        server->AddFault(PathMatch::Exact, kVersion, ResourceFault::Status(503));
    for (int i = 0; i < 2; ++i) {
        auto res = Get(kVersion);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503);
        EXPECT_TRUE(res->body.empty());
    }
    EXPECT_TRUE(log.Has(fmt::format("GET {} 503 0 [fault: status 503]", kVersion)));
    EXPECT_TRUE(server->RemoveFault(unavailable));
    EXPECT_FALSE(server->RemoveFault(unavailable));
    EXPECT_EQ(Get(kVersion)->status, 200);

    // A body fault answers even for a path with no file, and ignores ranges.
    server->AddFault(PathMatch::Exact, "/nothing", ResourceFault::Body("not the file"));
    // The file lookup and the range are both skipped: the status is 200 rather than 404 or 206,
    // and all 12 bytes come back.
    auto body = Get("/nothing", {{"Range", "bytes=0-1"}});
    ASSERT_TRUE(body);
    EXPECT_EQ(body->status, 200);
    EXPECT_EQ(body->body, "not the file");
    EXPECT_EQ(body->get_header_value("Content-Length"), "12");

    server->AddFault(PathMatch::Exact, kManifest, ResourceFault::Body("<html>gone</html>", 410));
    auto gone = Get(kManifest);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 410);
    EXPECT_EQ(gone->body, "<html>gone</html>");
    // A request answered by a fault is counted like any other.
    EXPECT_EQ(server->RequestCount(kManifest), 1);
}

TEST_F(DevResourceServerTest, PrefixSuffixOnceAndOrderOfRules) {
    // Both rules match kVersion, and the one added first wins. It is used up by one answer, so the
    // second request falls through to the prefix rule.
    server->AddFault(PathMatch::Suffix, "res_version", ResourceFault::Status(500).Once());
    const int prefix =
        server->AddFault(PathMatch::Prefix, "/veldor2020/1/", ResourceFault::Status(502));
    // The one-shot rule came first: it answers once, then the prefix rule takes over.
    EXPECT_EQ(Get(kVersion)->status, 500);
    EXPECT_EQ(Get(kVersion)->status, 502);
    EXPECT_EQ(Get(kBundle)->status, 502);
    // The manifest lies directly under /veldor2020/, outside the /veldor2020/1/ prefix, so it is
    // served normally.
    EXPECT_EQ(Get(kManifest)->status, 200);
    EXPECT_TRUE(server->RemoveFault(prefix));
    EXPECT_EQ(Get(kVersion)->status, 200);

    // An empty prefix matches every path, including the endpoint that has no file behind it.
    server->AddFault(PathMatch::Prefix, "", ResourceFault::Status(500));
    EXPECT_EQ(Get(kManifest)->status, 500);
    EXPECT_EQ(Get("/dev/gameserver")->status, 500);
    server->ClearFaults();
    EXPECT_EQ(Get(kManifest)->status, 200);
}

TEST_F(DevResourceServerTest, DelayFaultHoldsTheAnswerBack) {
    server->AddFault(PathMatch::Exact, kManifest, ResourceFault::Delay(300ms).Once());
    const auto start = std::chrono::steady_clock::now();
    auto res = Get(kManifest);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, Contents(kManifest));
    // Only the lower bound is checked; an upper one would depend on how busy the machine is.
    EXPECT_GE(took, 300ms);
    EXPECT_TRUE(log.Has(
        fmt::format("GET {} 200 {} [fault: delay 300ms]", kManifest, Contents(kManifest).size())));
}

TEST_F(DevResourceServerTest, CutFaultClosesTheConnectionMidBody) {
    // 70000 lies past the first 64 KiB read, so the cut falls within the second chunk.
    server->AddFault(PathMatch::Exact, kBundle, ResourceFault::CutAfter(70000));
    LoopbackSocket socket(server->port());
    // There is no "Connection: close" here. HTTP/1.1 would keep the connection open, so a close
    // can only come from the fault.
    ASSERT_TRUE(socket.Send(fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", kBundle)));
    const auto raw = socket.ReadUntilClosed(10s);
    ASSERT_TRUE(raw) << "the connection stayed open";
    const size_t bodyAt = raw->find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos);
    EXPECT_THAT(raw->substr(0, bodyAt), HasSubstr("Content-Length: 100000"));
    const std::string body = raw->substr(bodyAt + 4);
    EXPECT_EQ(body.size(), 70000u);
    EXPECT_TRUE(body == bundle.substr(0, 70000));
    EXPECT_TRUE(log.Has(fmt::format("GET {} 200 70000 [fault: cut 70000]", kBundle)));

    // A cut applies to a range too, counted from the range's first byte.
    server->ClearFaults();
    server->AddFault(PathMatch::Exact, kBundle, ResourceFault::CutAfter(3));
    LoopbackSocket ranged(server->port());
    ASSERT_TRUE(ranged.Send(
        fmt::format("GET {} HTTP/1.1\r\nHost: x\r\nRange: bytes=10-19\r\n\r\n", kBundle)));
    const auto part = ranged.ReadUntilClosed(10s);
    ASSERT_TRUE(part);
    EXPECT_THAT(*part, HasSubstr("206 Partial Content"));
    // Three bytes from the range's start, 10 to 12, follow the headers.
    EXPECT_TRUE(part->ends_with("\r\n\r\n" + bundle.substr(10, 3)));

    // The headers promise 100000 bytes and 3 arrive, so httplib reports an error instead of a
    // short body.
    auto client = Get(kBundle);
    EXPECT_FALSE(client) << "a client must see the answer fail";
}

TEST_F(DevResourceServerTest, ZerosAnswerAnyLengthWithoutHoldingIt) {
    // Announced: the client stops reading after a few bytes; the server never made the rest.
    server->AddFault(PathMatch::Exact, kBundle, ResourceFault::Zeros(int64_t{1} << 31).Once());
    LoopbackSocket announced(server->port());
    ASSERT_TRUE(announced.Send(fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", kBundle)));
    const std::string start = announced.ReadFor(200ms);
    EXPECT_THAT(start, HasSubstr("Content-Length: 2147483648"));
    const size_t bodyAt = start.find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos);
    EXPECT_GT(start.size(), bodyAt + 4);
    // Finding nothing other than a zero byte after the headers means that every body byte read so
    // far is zero.
    EXPECT_EQ(start.find_first_not_of('\0', bodyAt + 4), std::string::npos);
    // The line carries the full length although the client has taken only a part of it.
    EXPECT_TRUE(log.Has(fmt::format("GET {} 200 2147483648 [fault: zeros 2147483648]", kBundle)));

    // The second argument selects chunked encoding, where the client learns the length only from
    // the end of the body, so there is no Content-Length.
    server->AddFault(PathMatch::Exact, kBundle, ResourceFault::Zeros(100, true).Once());
    auto chunked = Get(kBundle);
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 200);
    EXPECT_FALSE(chunked->has_header("Content-Length"));
    EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(chunked->body, std::string(100, '\0'));
    EXPECT_TRUE(log.Has(fmt::format("GET {} 200 100 [fault: chunked zeros 100]", kBundle)));
}

TEST_F(DevResourceServerTest, StallAfterSendsPartOfTheBodyThenNothingUntilStopped) {
    server->AddFault(PathMatch::Exact, kBundle, ResourceFault::StallAfter(10));
    LoopbackSocket socket(server->port());
    ASSERT_TRUE(socket.Send(fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", kBundle)));
    // ReadFor collects whatever comes within the time, here the headers with the full length and
    // the first 10 bytes.
    const std::string first = socket.ReadFor(300ms);
    const size_t bodyAt = first.find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos);
    EXPECT_THAT(first.substr(0, bodyAt), HasSubstr("Content-Length: 100000"));
    EXPECT_TRUE(first.substr(bodyAt + 4) == bundle.substr(0, 10));
    // An empty read shows silence only; that the connection is held and not lost is shown by the
    // close that follows Stop.
    EXPECT_EQ(socket.ReadFor(200ms), "") << "held, not closed";
    EXPECT_TRUE(log.Has(fmt::format("GET {} 200 10 [fault: stall after 10]", kBundle)));
    server->Stop();
    EXPECT_TRUE(socket.ReadUntilClosed(10s)) << "closed once the server stops";
}

TEST_F(DevResourceServerTest, StallNeverAnswersUntilStopped) {
    server->AddFault(PathMatch::Exact, kManifest, ResourceFault::Stall());
    LoopbackSocket socket(server->port());
    ASSERT_TRUE(socket.Send(fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", kManifest)));
    ASSERT_TRUE(log.WaitFor("[fault: stall]", 10s));
    // Status 0 and 0 bytes stand for a request that got no answer; the line is written while the
    // request is still held.
    EXPECT_TRUE(log.Has(fmt::format("GET {} 0 0 [fault: stall]", kManifest)));
    EXPECT_EQ(socket.ReadFor(300ms), "");
    // Other paths are still served meanwhile.
    EXPECT_EQ(Get(kVersion)->status, 200);

    server->Stop();
    const auto rest = socket.ReadUntilClosed(10s);
    ASSERT_TRUE(rest) << "the stalled connection stayed open after Stop";
    const size_t bodyAt = rest->find("\r\n\r\n");
    // On Stop the held connection may end with nothing at all or with headers alone, but no body
    // bytes may follow.
    EXPECT_TRUE(bodyAt == std::string::npos || bodyAt + 4 == rest->size()) << *rest;
}

// Faults change from other threads while requests are answered: every answer is whole and
// is either the file or the fault's.
TEST_F(DevResourceServerTest, FaultsChangeSafelyWhileServing) {
    std::atomic<bool> done{false};
    // Each round leaves moments with a 503 rule, with a one-shot body rule and with none, so the
    // requests meet the rule list in every state.
    std::thread toggler([&] {
        while (!done) {
            const int id =
                server->AddFault(PathMatch::Suffix, "res_version", ResourceFault::Status(503));
            std::this_thread::yield();
            server->RemoveFault(id);
            server->AddFault(PathMatch::Prefix, "/", ResourceFault::Body("fault").Once());
            server->ClearFaults();
        }
    });
    const std::string version = Contents(kVersion);
    std::vector<std::thread> clients;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                auto res = Get(kVersion);
                // A 200 must carry the whole file or the whole fault body, and a 503 must be
                // empty; a mix of the two, or a failed request, counts as bad.
                const bool ok =
                    res &&
                    ((res->status == 200 && (res->body == version || res->body == "fault")) ||
                     (res->status == 503 && res->body.empty()));
                bad += ok ? 0 : 1;
                // Reads the counts while other threads add to them; the result itself is not
                // needed.
                server->RequestCounts();
            }
        });
    }
    // The clients are joined before done is set, so the rules keep changing until the last request
    // is answered.
    for (auto& client : clients) {
        client.join();
    }
    done = true;
    toggler.join();
    EXPECT_EQ(bad, 0);
    // 4 threads with 25 requests each; none may be lost, whichever rule answered.
    EXPECT_EQ(server->RequestCount(kVersion), 100);
}

// One keep-alive answer from a raw socket: the status line and the body, or nullopt when the
// connection closed or the time ran out first.
std::optional<std::pair<std::string, std::string>> ReadAnswer(LoopbackSocket& socket,
                                                              std::chrono::milliseconds max) {
    const auto deadline = std::chrono::steady_clock::now() + max;
    std::string head;
    // The headers are read one byte at a time so that nothing of the body or of a later answer on
    // the same connection is taken by mistake.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed, left is zero or negative; the floor of 1 ms keeps the wait
        // positive.
        const auto byte = socket.ReadExactly(1, std::max(left, 1ms));
        if (!byte) {
            return std::nullopt;
        }
        head.push_back(static_cast<char>((*byte)[0]));
    }
    const size_t at = head.find("Content-Length: ");
    // The name, colon and space are 16 characters, and stoul stops at the line's end. Without the
    // header the body counts as empty.
    const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
    const auto body = socket.ReadExactly(length, max);
    if (!body) {
        return std::nullopt;
    }
    return std::make_pair(head.substr(0, head.find("\r\n")),
                          std::string(body->begin(), body->end()));
}

// More connections than the machine has cores stay open together, idle between requests as
// a client's connection cache keeps them: each one is answered at once, not after others'
// keep-alive runs out, and keeps serving on the same connection.
TEST_F(DevResourceServerTest, ManyKeepAliveConnectionsAreServedTogether) {
    constexpr int kConnections = 64;
    const std::string version = Contents(kVersion);
    const std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", kVersion);
    std::vector<std::unique_ptr<LoopbackSocket>> sockets;
    // All requests go out before the first answer is read, so all 64 connections are open at the
    // same time.
    for (int i = 0; i < kConnections; ++i) {
        sockets.push_back(std::make_unique<LoopbackSocket>(server->port()));
        ASSERT_TRUE(sockets.back()->connected());
        ASSERT_TRUE(sockets.back()->Send(request));
    }
    // Round 0 reads the first answers and sends again; round 1 only reads. That makes two requests
    // per connection, 128 in all.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kConnections; ++i) {
            const auto answer = ReadAnswer(*sockets[i], 10s);
            ASSERT_TRUE(answer) << "connection " << i << " in round " << round;
            EXPECT_EQ(answer->first, "HTTP/1.1 200 OK");
            EXPECT_EQ(answer->second, version);
        }
        // The second request goes out on the same connections, within their keep-alive.
        for (int i = 0; round == 0 && i < kConnections; ++i) {
            ASSERT_TRUE(sockets[i]->Send(request)) << "connection " << i << " was closed";
        }
    }
    EXPECT_EQ(server->RequestCount(kVersion), 2 * kConnections);
}

// A request body of many reads is taken whole, so the next request on the connection is
// read from where it starts (uploads to the server's other endpoints rely on it).
TEST_F(DevResourceServerTest, AKeepAliveConnectionGoesOnAfterALargeBody) {
    httplib::Client client = Client();
    // Keeps the connection between calls, so the GET follows the POST on the same one. Bytes of
    // the upload left unread after the 405 would be taken for the start of the GET.
    client.set_keep_alive(true);
    const auto post = client.Post(kManifest, std::string(300000, 'b'), "application/octet-stream");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    const auto get = client.Get(kVersion);
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, Contents(kVersion));
}

// Connections left idle in their keep-alive end when the server stops, not when their
// keep-alive (5 s) runs out.
TEST_F(DevResourceServerTest, StopEndsIdleKeepAliveConnectionsAtOnce) {
    std::vector<std::unique_ptr<LoopbackSocket>> sockets;
    for (int i = 0; i < 8; ++i) {
        sockets.push_back(std::make_unique<LoopbackSocket>(server->port()));
        ASSERT_TRUE(
            sockets.back()->Send(fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", kVersion)));
        // Reading the answer to its end makes sure the connection is idle in its keep-alive, not
        // in the middle of a request, when Stop is called.
        ASSERT_TRUE(ReadAnswer(*sockets.back(), 10s));
    }
    const auto start = std::chrono::steady_clock::now();
    server->Stop();
    // Under the 5 s keep-alive, so merely waiting for it to run out would fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    for (auto& socket : sockets) {
        EXPECT_TRUE(socket->WaitClosed(1s));
    }
}

// Clients that send half a request and then nothing, and requests the server itself stalls,
// each hold a connection; a fixed pool of threads would make everyone else wait behind them.
TEST_F(DevResourceServerTest, SlowAndStalledConnectionsDoNotHoldUpOthers) {
    constexpr int kEach = 24;
    server->AddFault(PathMatch::Exact, kManifest, ResourceFault::Stall());
    std::vector<std::unique_ptr<LoopbackSocket>> slow;
    std::vector<std::unique_ptr<LoopbackSocket>> stalled;
    // The request breaks off inside the header name "Host"; the text sent later completes it with
    // "st: x" and the blank line.
    const std::string half = fmt::format("GET {} HTTP/1.1\r\nHo", kVersion);
    for (int i = 0; i < kEach; ++i) {
        slow.push_back(std::make_unique<LoopbackSocket>(server->port()));
        ASSERT_TRUE(slow.back()->Send(half));
        stalled.push_back(std::make_unique<LoopbackSocket>(server->port()));
        ASSERT_TRUE(
            stalled.back()->Send(fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", kManifest)));
    }
    // A stalled request is counted although it is never answered, so the count shows when all 24
    // are being held. Only then does the plain request below prove anything.
    ASSERT_TRUE(servetest::WaitUntil([&] { return server->RequestCount(kManifest) == kEach; }))
        << "every stalled request reached a handler";

    auto res = Get(kBundle);
    ASSERT_TRUE(res) << "a plain request waited behind the slow and stalled ones";
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->body == bundle);
    // The slow clients are still served once they finish their requests.
    for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(slow[i]->Send("st: x\r\n\r\n"));
        const auto answer = ReadAnswer(*slow[i], 10s);
        ASSERT_TRUE(answer) << "slow client " << i;
        EXPECT_EQ(answer->second, Contents(kVersion));
    }
    // Stop has to release the 24 held requests, or their sockets would stay open.
    server->Stop();
    for (auto& socket : stalled) {
        EXPECT_TRUE(socket->ReadUntilClosed(10s)) << "closed once the server stops";
    }
}

TEST(DevResourceServerStart, RefusesWhatItCannotServe) {
    testsupport::TempDir dir;
    std::string error;
    DevResourceServer missing(dir.path() / "no-such-folder");
    EXPECT_FALSE(missing.Start(0, &error));
    EXPECT_THAT(error, HasSubstr("not a folder"));
    // A failed Start leaves the port at 0, and Stop must still be harmless afterwards.
    EXPECT_EQ(missing.port(), 0);
    missing.Stop();

    DevResourceServer first(dir.path());
    ASSERT_TRUE(first.Start(0, &error)) << error;
    // The refused second Start must leave the first one listening, because the next server is to
    // collide with its port.
    EXPECT_FALSE(first.Start(0, &error));
    DevResourceServer second(dir.path());
    EXPECT_FALSE(second.Start(first.port(), &error));
    EXPECT_THAT(error, HasSubstr(fmt::format("cannot listen on 127.0.0.1:{}", first.port())));
    first.Stop();
    first.Stop();
}

}  // namespace
