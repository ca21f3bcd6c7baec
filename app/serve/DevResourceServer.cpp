/*
 * Answers HTTP requests from a folder and can spoil the answers on demand with delays, cuts,
 * stalls or made-up bodies. Start wires a cpp-httplib server so that requests reach Handle, which
 * takes a fault rule, builds an Answer from the rule or with Serve, and leaves longer bodies to
 * BodyProvider, run by cpp-httplib after Handle returns. Connections are answered on separate
 * threads, so the counts and the stop flag each have a mutex. Held requests wait in WaitForStop,
 * so Stop must raise its flag before it joins the thread.
 */
#include "app/serve/DevResourceServer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "engine/log/Log.h"

#include "app/serve/ByteRange.h"
#include "app/serve/ConnectionThreads.h"
#include "app/serve/FaultTable.h"
#include "app/serve/HttpServer.h"
#include "app/serve/PrintableText.h"
#include "app/serve/ServedFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGameServerPath = "/dev/gameserver";
// Most bytes handed over per provider call, so a large file or a long run of zeros is never in
// memory whole.
constexpr size_t kChunk = 64 * 1024;
// Every open connection holds a thread (ConnectionThreads); thousands of clients starting
// together each keep one for a moment.
constexpr size_t kMaxConnectionThreads = 4096;

// Set by the handler for the request its thread is answering, so the logger hook, which
// runs on the same thread after the answer, can tell cpp-httplib's own answers (a request
// line or Range header it could not parse) from ours.
thread_local bool t_answeredHere = false;

// An answer before it goes out: the body is a range of a file or a text.
struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType = "text/plain";
    // Empty for a text or zeros, which is how BodyProvider tells a file body from a text.
    fs::path file;
    int64_t offset = 0;
    // The length announced to the client, before a fault cuts or stalls the body.
    int64_t length = 0;
    std::string text;
    /// The body is length zero bytes, made as they are sent.
    bool zeros = false;
};

Answer Status(int status) {
    Answer answer;
    answer.status = status;
    return answer;
}

Answer Text(int status, std::string text, std::string contentType) {
    Answer answer;
    answer.status = status;
    // Taken before the move below, after which text no longer has a known size.
    answer.length = static_cast<int64_t>(text.size());
    answer.text = std::move(text);
    answer.contentType = std::move(contentType);
    return answer;
}

// Sends the answer's body from offset 0 up to limit bytes; past the limit it fails, which
// makes cpp-httplib close the connection with the announced length not reached. At holdAt
// it first calls hold (which waits for the server to stop).
httplib::ContentProvider BodyProvider(const Answer& answer, int64_t limit, int64_t holdAt,
                                      std::function<void()> hold) {
    // What one body needs from call to call. It is held by shared pointer because a std::function
    // must be copyable and an ifstream is not, and it has its own copies because answer is gone
    // when the provider runs.
    struct Source {
        fs::path file;
        int64_t offset = 0;
        std::string text;
        bool zeros = false;
        std::ifstream stream;
        std::vector<char> buffer;
    };
    auto source = std::make_shared<Source>();
    source->file = answer.file;
    source->offset = answer.offset;
    source->text = answer.text;
    source->zeros = answer.zeros;
    return [source, limit, holdAt, hold](size_t offset, size_t length, httplib::DataSink& sink) {
        const auto at = static_cast<int64_t>(offset);
        // Tested before limit because a stall sets both to the same offset; the other way round
        // the body would be cut instead of held.
        if (at >= holdAt) {
            hold();
            return false;
        }
        if (at >= limit) {
            return false;
        }
        // For a 100-byte body cut after 40, limit is 40 and holdAt is 101: the first call sends
        // min(100, 40, 65536) = 40 bytes, and the next one starts at 40 and fails above.
        const auto count = static_cast<size_t>(
            std::min<int64_t>({static_cast<int64_t>(length), std::min(limit, holdAt) - at,
                               static_cast<int64_t>(kChunk)}));
        if (source->zeros) {
            source->buffer.assign(count, '\0');
            return sink.write(source->buffer.data(), count);
        }
        // A text comes here only when it is cut or stalled; a whole one goes out through
        // set_content.
        if (source->file.empty()) {
            return sink.write(source->text.data() + offset, count);
        }
        if (!source->stream.is_open()) {
            source->stream.open(source->file, std::ios::binary);
        }
        source->buffer.resize(count);
        // at counts from the start of the body, so the start of the range is added: with a source
        // offset of 200, at 65536 reads from byte 65736 of the file.
        source->stream.seekg(source->offset + at);
        source->stream.read(source->buffer.data(), static_cast<std::streamsize>(count));
        // Also true when the file could not be opened or has become shorter since its size was
        // taken. The status has been sent by then, so the body fails instead.
        if (!source->stream) {
            return false;
        }
        return sink.write(source->buffer.data(), count);
    };
}

}  // namespace

struct DevResourceServer::Impl {
    fs::path rootPath;
    // Empty until Start opens it; Serve uses it without a check, so no request may be served
    // earlier.
    std::optional<ServedFolder> folder;
    HttpServer server;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    int port = 0;
    // Set once the port is bound and not cleared by Stop, so a server object runs at most once.
    bool started = false;
    LogLine log = [](const std::string& line) { engine::Log::Info("{}", line); };
    std::atomic<int> gamePort{0};
    FaultTable faults;

    mutable std::mutex countMutex;
    std::map<std::string, PathCount> counts;

    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;

    void Handle(const httplib::Request& req, httplib::Response& res);
    void AfterAnswer(const httplib::Request& req, const httplib::Response& res);
    Answer Serve(const httplib::Request& req) const;
    Answer ServeFile(const httplib::Request& req, const fs::path& file) const;
    void Count(const std::string& path, int requests, int64_t bytes);
    void Write(const httplib::Request& req, int status, int64_t bytes,
               const std::optional<ResourceFault>& fault) const;
    /// Waits for Stop(), at most wait when given; true once stopping.
    bool WaitForStop(std::optional<std::chrono::milliseconds> wait);
};

void DevResourceServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
    t_answeredHere = true;
    // cpp-httplib cuts a body again by the ranges it parsed, and gets ranges that end past
    // the file wrong; the answer built here already is the range. The request object is
    // cpp-httplib's own non-const one, handed to handlers as const.
    const_cast<httplib::Request&>(req).ranges.clear();
    // Counted before any wait, so a delayed or stalled request already shows in the counts; its
    // bytes are added once they are known.
    Count(req.path, 1, 0);

    const std::optional<ResourceFault> fault = faults.Take(req.path);
    // A delay does not change the answer by itself: the request goes on below, early if Stop ends
    // the wait.
    if (fault && fault->delay.count() > 0) {
        WaitForStop(fault->delay);
    }
    if (fault && fault->stall) {
        // Logged before the wait, with status 0 and 0 bytes, since nothing is sent until Stop.
        Write(req, 0, 0, fault);
        WaitForStop(std::nullopt);
        res.status = 200;
        // The provider fails at once, so the announced byte never comes and the client cannot take
        // this for a complete answer.
        res.set_content_provider(1, "application/octet-stream",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }

    Answer answer;
    // Zeros win over a body; a negative count means none were asked for, while 0 gives an empty
    // body. Made-up answers skip Serve, so method, folder and Range play no part in them. A rule
    // with just a delay, cut or stall falls through to Serve and works on the real answer.
    if (fault && fault->zeros >= 0) {
        answer.status = fault->status != 0 ? fault->status : 200;
        answer.contentType = "application/octet-stream";
        answer.length = fault->zeros;
        answer.zeros = true;
    } else if (fault && (fault->status != 0 || fault->body)) {
        answer = Text(fault->status != 0 ? fault->status : 200, fault->body.value_or(std::string()),
                      "application/octet-stream");
    } else {
        answer = Serve(req);
    }
    // bytes is how much will go out, while answer.length stays what is announced.
    int64_t bytes = answer.length;
    // One past the end, an offset the body does not reach, so nothing is held unless a stall moves
    // it.
    int64_t holdAt = answer.length + 1;
    if (fault && fault->cutAfter >= 0) {
        bytes = std::min(bytes, fault->cutAfter);
    }
    // A stall counts only before the end and before the cut. With length 100 and a cut at 40, a
    // stall at 30 sets both values to 30 and holds there; one at 60 is ignored and the body is cut
    // at 40.
    if (fault && fault->stallAfter >= 0 && fault->stallAfter < bytes) {
        bytes = holdAt = fault->stallAfter;
    }

    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        res.set_header(name.c_str(), value);
    }
    const auto hold = [this] { WaitForStop(std::nullopt); };
    // zeros is set by a fault alone, so fault has a value whenever the second test runs.
    if (answer.zeros && fault->chunked) {
        res.set_chunked_content_provider(
            answer.contentType.c_str(),
            [body = BodyProvider(answer, bytes, holdAt, hold), length = answer.length](
                size_t offset, httplib::DataSink& sink) {
                // A chunked body announces no length, so the provider has to end it itself. A cut
                // or stall fails in body() before this point, and the final chunk is never sent.
                if (static_cast<int64_t>(offset) >= length) {
                    sink.done();
                    return true;
                }
                return body(offset, static_cast<size_t>(length) - offset, sink);
            });
    } else if (answer.length == 0 ||
               (answer.file.empty() && !answer.zeros && bytes == answer.length)) {
        // Takes whole texts and every empty body, whose text is empty too. A cut text needs the
        // provider below, as set_content would send all of it.
        res.set_content(answer.text, answer.contentType.c_str());
    } else {
        // Announces the full length even when less will follow, which lets the client notice that
        // the body fell short.
        res.set_content_provider(static_cast<size_t>(answer.length), answer.contentType.c_str(),
                                 BodyProvider(answer, bytes, holdAt, hold));
    }
    // cpp-httplib sends no body for HEAD, though the headers still describe one.
    if (req.method == "HEAD") {
        bytes = 0;
    }
    // Adds bytes alone, the request having been counted at the start. The figure is the planned
    // one, because a provider runs after this method returns.
    Count(req.path, 0, bytes);
    Write(req, answer.status, bytes, fault);
}

Answer DevResourceServer::Impl::Serve(const httplib::Request& req) const {
    if (req.method != "GET" && req.method != "HEAD") {
        Answer answer = Status(405);
        answer.headers.emplace_back("Allow", "GET, HEAD");
        return answer;
    }
    // Checked before the folder, so a file at this path is not served, even while no game port is
    // set.
    if (req.path == kGameServerPath) {
        // Read once, so the port tested is the port announced even if it is changed meanwhile.
        const int game = gamePort.load();
        if (game == 0) {
            return Status(404);
        }
        const nlohmann::json where = {{"host", "127.0.0.1"}, {"port", game}};
        return Text(200, where.dump(), "application/json");
    }
    fs::path file;
    switch (folder->Resolve(req.path, file)) {
        case ServedFolder::Result::Ok:
            return ServeFile(req, file);
        case ServedFolder::Result::NotFound:
            return Status(404);
        case ServedFolder::Result::Refused:
            break;
    }
    return Status(403);
}

Answer DevResourceServer::Impl::ServeFile(const httplib::Request& req, const fs::path& file) const {
    std::error_code ec;
    // On failure file_size returns the largest uintmax_t, so size means nothing until ec has been
    // checked.
    const auto size = static_cast<int64_t>(fs::file_size(file, ec));
    if (ec) {
        return Status(404);
    }
    Answer answer;
    answer.contentType = "application/octet-stream";
    answer.file = file;
    answer.length = size;
    answer.headers.emplace_back("Accept-Ranges", "bytes");
    ByteRange range;
    switch (ByteRange::Parse(req.get_header_value("Range"), size, range)) {
        case ByteRange::Answer::Whole:
            break;
        case ByteRange::Answer::Partial:
            answer.status = 206;
            answer.offset = range.first;
            answer.length = range.length();
            // Both ends are inclusive: bytes 200 to 299 of a 1000-byte file give offset 200,
            // length 100 and "bytes 200-299/1000".
            answer.headers.emplace_back(
                "Content-Range", fmt::format("bytes {}-{}/{}", range.first, range.last, size));
            break;
        case ByteRange::Answer::Unsatisfiable:
            // Replaces the whole answer, file and Accept-Ranges included, so the 416 goes out
            // without a body.
            answer = Status(416);
            answer.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
            break;
    }
    return answer;
}

void DevResourceServer::Impl::AfterAnswer(const httplib::Request& req,
                                          const httplib::Response& res) {
    if (!t_answeredHere) {
        const auto bytes = req.method == "HEAD" ? 0 : static_cast<int64_t>(res.body.size());
        Count(req.path, 1, bytes);
        Write(req, res.status, bytes, std::nullopt);
    }
    // The thread may go on to another request of the same connection; left true, one that
    // cpp-httplib answers itself would be neither counted nor logged.
    t_answeredHere = false;
}

void DevResourceServer::Impl::Count(const std::string& path, int requests, int64_t bytes) {
    std::lock_guard lock(countMutex);
    // Creates a zeroed entry the first time a path is requested.
    PathCount& count = counts[path];
    count.requests += requests;
    count.bytes += bytes;
}

void DevResourceServer::Impl::Write(const httplib::Request& req, int status, int64_t bytes,
                                    const std::optional<ResourceFault>& fault) const {
    std::string line =
        fmt::format("{} {} {} {}", req.method, PrintableText(req.path), status, bytes);
    if (fault) {
        line += fmt::format(" [fault: {}]", fault->Describe());
    }
    log(line);
}

// The predicate covers spurious wake-ups and a stop raised before the wait began, which returns
// true at once. The mutex is released while waiting, so many requests can wait together. false
// means the given time ran out.
bool DevResourceServer::Impl::WaitForStop(std::optional<std::chrono::milliseconds> wait) {
    std::unique_lock lock(stopMutex);
    if (!wait) {
        stopSignal.wait(lock, [this] { return stopping; });
        return true;
    }
    return stopSignal.wait_for(lock, *wait, [this] { return stopping; });
}

DevResourceServer::DevResourceServer(fs::path root) : m_impl(std::make_unique<Impl>()) {
    m_impl->rootPath = std::move(root);
}

DevResourceServer::~DevResourceServer() {
    Stop();
}

bool DevResourceServer::Start(int port, std::string* error) {
    Impl& impl = *m_impl;
    auto fail = [error](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    if (impl.started) {
        return fail("the resource server was started before");
    }
    std::string why;
    impl.folder = ServedFolder::Open(impl.rootPath, &why);
    if (!impl.folder || !impl.server.Prepare(&why)) {
        return fail(why);
    }
    // cpp-httplib's default adds SO_REUSEPORT, with which a second server on a taken port
    // would share it silently instead of failing.
    impl.server.set_socket_options([](socket_t sock) {
        // Lets a restarted server bind its port again while old connections are still in
        // TIME_WAIT.
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Headers and body go out as separate writes: with Nagle's algorithm the body waits
    // for the client's delayed acknowledgement, 40 ms on every keep-alive answer.
    impl.server.set_tcp_nodelay(true);
    // Long enough that a client's connection cache rarely finds its connection just closed
    // between two start-up requests; Stop() ends idle connections at once.
    impl.server.set_keep_alive_timeout(5);
    impl.server.new_task_queue = [&impl] {
        // cpp-httplib takes ownership of the queue and deletes it.
        return new ConnectionThreads(kMaxConnectionThreads, impl.log);
    };
    impl.server.set_logger([&impl](const httplib::Request& req, const httplib::Response& res) {
        impl.AfterAnswer(req, res);
    });
    const auto handler = [&impl](const httplib::Request& req, httplib::Response& res) {
        impl.Handle(req, res);
    };
    // Every path, a decoded line break included (which "." would not match).
    const char* const everything = R"([\s\S]*)";
    // Get also receives HEAD. The other methods are registered so that they too pass through
    // Handle, where faults and counts apply, and get their 405 from Serve.
    impl.server.Get(everything, handler);
    impl.server.Post(everything, handler);
    impl.server.Put(everything, handler);
    impl.server.Patch(everything, handler);
    impl.server.Delete(everything, handler);
    impl.server.Options(everything, handler);

    int bound = port;
    if (port == 0) {
        bound = impl.server.bind_to_any_port("127.0.0.1");
    } else if (!impl.server.bind_to_port("127.0.0.1", port)) {
        bound = -1;
    }
    if (bound <= 0) {
        return fail(fmt::format("cannot listen on 127.0.0.1:{}", port));
    }
    // Not fatal: the server works with the shorter backlog, so this is logged and Start goes on.
    if (!impl.server.WidenBacklog()) {
        impl.log(fmt::format("resource server: the listen backlog stays at cpp-httplib's: {}",
                             std::strerror(errno)));
    }
    impl.port = bound;
    impl.started = true;
    impl.thread = std::thread([&impl] {
        impl.server.listen_after_bind();
        // Ends the wait below when listening fails straight away; is_running() alone might then
        // never be seen true.
        impl.listenEnded = true;
    });
    // A stop() before the server runs would be lost and leave it listening for good.
    while (!impl.server.is_running() && !impl.listenEnded) {
        std::this_thread::yield();
    }
    return true;
}

void DevResourceServer::Stop() {
    Impl& impl = *m_impl;
    if (!impl.started) {
        return;
    }
    {
        // Changed under the lock so that a request between testing the flag and going to sleep
        // cannot miss the notification.
        std::lock_guard lock(impl.stopMutex);
        impl.stopping = true;
    }
    impl.stopSignal.notify_all();
    impl.server.WakeIdleConnections();
    impl.server.stop();
    // Not joinable after the first Stop, which makes a second call pass through.
    if (impl.thread.joinable()) {
        impl.thread.join();
    }
}

int DevResourceServer::port() const {
    return m_impl->port;
}

void DevResourceServer::SetLog(LogLine log) {
    // An empty function becomes one that does nothing, because the log is called without a check
    // and an empty std::function would throw.
    m_impl->log = log ? std::move(log) : [](const std::string&) {};
}

void DevResourceServer::SetGameServerPort(int port) {
    m_impl->gamePort = port;
}

int DevResourceServer::AddFault(PathMatch match, std::string pattern, ResourceFault fault) {
    return m_impl->faults.Add(match, std::move(pattern), std::move(fault));
}

bool DevResourceServer::RemoveFault(int id) {
    return m_impl->faults.Remove(id);
}

void DevResourceServer::ClearFaults() {
    m_impl->faults.Clear();
}

std::map<std::string, PathCount> DevResourceServer::RequestCounts() const {
    std::lock_guard lock(m_impl->countMutex);
    return m_impl->counts;
}

int DevResourceServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(m_impl->countMutex);
    // find, unlike operator[], does not add an entry for a path that was merely asked about.
    const auto found = m_impl->counts.find(path);
    return found == m_impl->counts.end() ? 0 : found->second.requests;
}

void DevResourceServer::ResetCounts() {
    std::lock_guard lock(m_impl->countMutex);
    m_impl->counts.clear();
}
