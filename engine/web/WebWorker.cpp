#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <mutex>
#include <system_error>

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/log/Log.h"
#include "engine/web/WebWorkerPrivate.h"

namespace engine {
namespace {

constexpr const char* kAborted = "aborted";
// The longest the worker sleeps without news; curl shortens it for its own timers.
constexpr int kIdleWaitMs = 1000;
constexpr size_t kFileReadChunk = 1 << 16;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

WebWorkerImpl* g_worker = nullptr;

// A callback that throws is logged and its request aborted; the frame goes on.
template <class F>
bool RunCallback(WebRequestState& state, F&& call) {
    try {
        return call();
    } catch (const std::exception& e) {
        Log::Error("web request {}: callback failed: {}", state.url, e.what());
    } catch (...) {
        Log::Error("web request {}: callback failed", state.url);
    }
    return false;
}

void StopAtExit() {
    if (g_worker != nullptr) {
        g_worker->Shutdown();
    }
}

// The two places a file is read into: the body of an answer (a vector, zero-filled as it
// grows) and a bundle's own buffer (left unwritten until the read fills it).
struct VectorSink {
    std::vector<uint8_t>& bytes;
    uint8_t* data() { return bytes.data(); }
    size_t size() const { return bytes.size(); }
    void Resize(size_t size, size_t /*kept*/) { bytes.resize(size); }
    void Finish(size_t used) {
        bytes.resize(used);
        if (bytes.capacity() > used + kFileReadChunk) {
            bytes.shrink_to_fit();
        }
    }
};

struct FileBytesSink {
    FileBytes& bytes;
    uint8_t* data() { return bytes.data(); }
    size_t size() const { return bytes.size(); }
    void Resize(size_t size, size_t kept) {
        if (kept == 0) {
            bytes = FileBytes::Allocate(size);
        } else {
            bytes.Grow(size, kept);
        }
    }
    void Finish(size_t used) {
        if (bytes.size() > used + kFileReadChunk) {
            bytes.Grow(used, used);
        }
        bytes.Truncate(used);
    }
};

// A missing file is the local stand-in for an HTTP 404; anything else that stops the read
// is a transport failure.
template <class Sink>
WebOutcome ReadWholeFile(const std::string& path, Sink bytes) {
    WebOutcome out;
    const auto reason = [](int code) { return std::generic_category().message(code); };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) {
            out.responseCode = 404;
            out.reason = "Not Found";
            out.error = fmt::format("file not found: {}", path);
        } else {
            out.error = fmt::format("cannot read {}: {}", path, reason(code));
        }
        return out;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        out.error = fmt::format("cannot read {}: {}", path, reason(code));
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        out.error = fmt::format("cannot read {}: {}", path,
                                S_ISDIR(info.st_mode) ? "it is a folder" : "not a regular file");
        return out;
    }
    // Sized from fstat, but read to the end: the file may grow or shrink meanwhile.
    size_t used = 0;
    // One byte past the reported size tells the end from a file that grew; only a growing
    // file pays for further chunks.
    bytes.Resize(static_cast<size_t>(info.st_size) + 1, 0);
    for (;;) {
        if (used == bytes.size()) {
            bytes.Resize(used + kFileReadChunk, used);
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            out.error = fmt::format("cannot read {}: {}", path, reason(code));
            bytes.Finish(0);
            return out;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<size_t>(n);
    }
    bytes.Finish(used);
    ::close(fd);
    out.responseCode = 200;
    out.reason = "OK";
    out.contentLength = static_cast<int64_t>(used);
    out.downloaded = used;
    return out;
}

}  // namespace

WebOutcome ReadLocalFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    WebOutcome out = ReadWholeFile(path, VectorSink{bytes});
    if (out.responseCode == 200) {
        out.body = std::move(bytes);
    }
    return out;
}

WebOutcome ReadLocalFile(const std::string& path, FileBytes& into) {
    return ReadWholeFile(path, FileBytesSink{into});
}

std::optional<std::string> LocalPathOfUrl(std::string_view url) {
    constexpr std::string_view kJar = "jar:file://";
    constexpr std::string_view kFile = "file://";
    if (StartsWithNoCase(url, kJar)) {
        // The Android form names an entry inside the package; here the package is a folder.
        std::string_view rest = url.substr(kJar.size());
        const size_t bang = rest.find("!/");
        if (bang == std::string_view::npos) {
            return std::string(rest);
        }
        std::string_view entry = rest.substr(bang + 2);
        if (entry.substr(0, 7) == "assets/") {
            entry.remove_prefix(7);
        }
        return fmt::format("{}/{}", rest.substr(0, bang), entry);
    }
    if (StartsWithNoCase(url, kFile)) {
        return std::string(url.substr(kFile.size()));
    }
    return std::nullopt;
}

// ---- The worker thread -----------------------------------------------------------------

/// One transfer on the worker thread. Everything here belongs to that thread.
struct WebTransfer {
    WebJob job;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    WebHeaders headers;
    std::string reason;
    std::vector<uint8_t> body;
    std::vector<uint8_t> pending;  // streamed bytes not yet posted
    uint64_t downloaded = 0;
    uint64_t postedDownloaded = 0;
    long headCode = 0;
    int64_t headLength = -1;
    bool headKnown = false;
    bool headPosted = false;

    WebTransfer() = default;
    WebTransfer(const WebTransfer&) = delete;
    WebTransfer& operator=(const WebTransfer&) = delete;
    ~WebTransfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(requestHeaders);
    }

    void CaptureHead() {
        if (headKnown) {
            return;
        }
        headKnown = true;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &headCode);
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
            headLength = length;
        }
    }

    // curl calls back from C: nothing may throw through it, and a short count fails the
    // transfer (out of memory is then its error).
    static size_t OnWrite(char* data, size_t size, size_t count, void* user) noexcept {
        auto* t = static_cast<WebTransfer*>(user);
        const size_t total = size * count;
        try {
            t->CaptureHead();
            auto& target = t->job.streaming ? t->pending : t->body;
            target.insert(target.end(), data, data + total);
        } catch (...) {
            return 0;
        }
        t->downloaded += total;
        return total;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept {
        auto* t = static_cast<WebTransfer*>(user);
        try {
            t->AddHeaderLine(std::string_view(data, size * count));
        } catch (...) {
            return 0;
        }
        return size * count;
    }

    // Every response in a redirect chain starts with its status line; only the last counts.
    void AddHeaderLine(std::string_view raw) {
        const std::string_view line = Trim(raw);
        if (line.substr(0, 5) == "HTTP/") {
            headers.clear();
            reason.clear();
            // "HTTP/1.1 404 Not Found": the phrase follows the second space.
            const size_t codeStart = line.find(' ');
            if (codeStart != std::string_view::npos) {
                const size_t phraseStart = line.find(' ', codeStart + 1);
                if (phraseStart != std::string_view::npos) {
                    reason = std::string(Trim(line.substr(phraseStart + 1)));
                }
            }
        } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
            headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                 std::string(Trim(line.substr(colon + 1))));
        }
    }
};

/// The worker thread's loop: takes commands, drives curl, posts events.
class WebWorkerLoop {
public:
    WebWorkerLoop(WebWorkerImpl& owner, CURLM* multi) : m_owner(owner), m_multi(multi) {}
    ~WebWorkerLoop() {
        for (auto& [id, transfer] : m_transfers) {
            curl_multi_remove_handle(m_multi, transfer->easy);
        }
    }

    void Run() {
        std::vector<WebWorkerImpl::Command> commands;
        while (m_owner.TakeCommands(commands)) {
            for (WebWorkerImpl::Command& command : commands) {
                if (auto* start = std::get_if<WebWorkerImpl::StartCommand>(&command)) {
                    Begin(std::move(start->job));
                } else {
                    Remove(std::get<WebWorkerImpl::AbortCommand>(command).id);
                }
            }
            commands.clear();
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg == CURLMSG_DONE) {
                    Finish(message->easy_handle, message->data.result);
                }
            }
            for (auto& [id, transfer] : m_transfers) {
                Flush(*transfer);
            }
            m_owner.PostEvents(m_events);
            m_events.clear();
            curl_multi_poll(m_multi, nullptr, 0, kIdleWaitMs, nullptr);
        }
    }

private:
    void PostDone(uint64_t id, WebOutcome outcome) {
        WebEvent event;
        event.kind = WebEvent::Kind::Done;
        event.id = id;
        event.outcome = std::move(outcome);
        m_events.push_back(std::move(event));
    }

    void Begin(WebJob job) {
        if (job.hooks.answer) {
            WebOutcome outcome;
            if (RunWorkerHook(outcome, [&] { return job.hooks.answer(outcome); })) {
                PostDone(job.id, std::move(outcome));
                return;
            }
        }
        if (job.localPath) {
            ReadLocalJob(job, m_events);
            return;
        }
        auto transfer = std::make_unique<WebTransfer>();
        transfer->job = std::move(job);
        WebTransfer& t = *transfer;
        t.easy = curl_easy_init();
        if (t.easy == nullptr) {
            WebOutcome outcome;
            outcome.error = "cannot start a transfer";
            PostDone(t.job.id, std::move(outcome));
            return;
        }
        Configure(t);
        if (curl_multi_add_handle(m_multi, t.easy) != CURLM_OK) {
            WebOutcome outcome;
            outcome.error = "cannot start a transfer";
            PostDone(t.job.id, std::move(outcome));
            return;
        }
        m_transfers.emplace(t.job.id, std::move(transfer));
    }

    static void Configure(WebTransfer& t) {
        CURL* h = t.easy;
        const WebJob& job = t.job;
        curl_easy_setopt(h, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(h, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WebTransfer::OnWrite);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &WebTransfer::OnHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        // Local files are read by the worker itself, never through curl.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Loopback never goes through a proxy the environment may name.
        curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        if (job.timeoutSeconds > 0) {
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(job.timeoutSeconds) * 1000L);
        }

        const std::string& method = job.method;
        const bool sendsBody = method != "GET" && method != "HEAD";
        if (method == "GET") {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else if (method == "POST") {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
        } else {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (sendsBody && (method == "POST" || !job.body.empty())) {
            // The body stays in the job for the whole transfer, so curl need not copy it.
            static const char kEmpty[] = "";
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(job.body.size()));
            curl_easy_setopt(
                h, CURLOPT_POSTFIELDS,
                job.body.empty() ? kEmpty : reinterpret_cast<const char*>(job.body.data()));
        }
        for (const auto& [name, value] : job.headers) {
            // "Name;" is curl's way of sending a header with an empty value.
            const std::string line =
                value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value);
            t.requestHeaders = curl_slist_append(t.requestHeaders, line.c_str());
        }
        if (sendsBody) {
            // No round trip waiting for "100 Continue" before a large body.
            t.requestHeaders = curl_slist_append(t.requestHeaders, "Expect:");
        }
        if (t.requestHeaders != nullptr) {
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.requestHeaders);
        }
    }

    void Remove(uint64_t id) {
        const auto it = m_transfers.find(id);
        if (it == m_transfers.end()) {
            return;
        }
        curl_multi_remove_handle(m_multi, it->second->easy);
        m_transfers.erase(it);
    }

    void Flush(WebTransfer& t) {
        if (t.headKnown && !t.headPosted) {
            t.headPosted = true;
            WebEvent head;
            head.kind = WebEvent::Kind::Head;
            head.id = t.job.id;
            head.outcome.responseCode = t.headCode;
            head.outcome.reason = t.reason;
            head.outcome.headers = t.headers;
            head.outcome.contentLength = t.headLength;
            m_events.push_back(std::move(head));
        }
        if (t.downloaded != t.postedDownloaded || !t.pending.empty()) {
            t.postedDownloaded = t.downloaded;
            WebEvent progress;
            progress.kind = WebEvent::Kind::Progress;
            progress.id = t.job.id;
            progress.outcome.downloaded = t.downloaded;
            progress.chunk = std::move(t.pending);
            t.pending.clear();
            m_events.push_back(std::move(progress));
        }
    }

    void Finish(CURL* easy, CURLcode result) {
        char* priv = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
        const auto* found = reinterpret_cast<const WebTransfer*>(priv);
        if (found == nullptr) {
            return;
        }
        const auto it = m_transfers.find(found->job.id);
        if (it == m_transfers.end()) {
            return;
        }
        std::unique_ptr<WebTransfer> transfer = std::move(it->second);
        m_transfers.erase(it);
        WebTransfer& t = *transfer;
        // A body-less answer (HEAD, 204, an empty error page) never passed the write
        // callback; its head is whatever curl holds now, if an answer came at all.
        if (!t.headKnown) {
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            if (code != 0) {
                t.CaptureHead();
            }
        }
        Flush(t);

        WebOutcome outcome;
        outcome.responseCode = t.headKnown ? t.headCode : 0;
        outcome.reason = t.reason;
        outcome.headers = std::move(t.headers);
        outcome.contentLength = t.headLength;
        outcome.downloaded = t.downloaded;
        outcome.body = std::move(t.body);
        if (result != CURLE_OK) {
            outcome.error = t.errorBuffer[0] != '\0' ? std::string(t.errorBuffer)
                                                     : std::string(curl_easy_strerror(result));
        }
        if (t.job.hooks.finish) {
            RunWorkerHook(outcome, [&] {
                t.job.hooks.finish(outcome);
                return true;
            });
        }
        curl_multi_remove_handle(m_multi, t.easy);
        PostDone(t.job.id, std::move(outcome));
    }

    WebWorkerImpl& m_owner;
    CURLM* m_multi;
    std::unordered_map<uint64_t, std::unique_ptr<WebTransfer>> m_transfers;
    std::vector<WebEvent> m_events;
};

void WebWorkerImpl::ThreadMain() {
    pthread_setname_np(pthread_self(), "veldor-web");
    WebWorkerLoop loop(*this, m_multi);
    loop.Run();
}

bool WebWorkerImpl::TakeCommands(std::vector<Command>& commands) {
    std::lock_guard lock(m_mutex);
    if (m_stop) {
        return false;
    }
    commands.swap(m_commands);
    return true;
}

void WebWorkerImpl::PostEvents(std::vector<WebEvent>& events) {
    if (events.empty()) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_events.empty()) {
        m_events.swap(events);
    } else {
        std::move(events.begin(), events.end(), std::back_inserter(m_events));
    }
}

// ---- The main thread's side ------------------------------------------------------------

WebWorkerImpl& WebWorkerImpl::Get() {
    // Never destroyed: requests may be released by other statics' destructors at exit.
    static WebWorkerImpl* worker = [] {
        g_worker = new WebWorkerImpl();
        return g_worker;
    }();
    return *worker;
}

void WebWorkerImpl::SetUpProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Registered after curl (and the TLS library) set up their own exit handlers, so
        // the threads stop before those run.
        std::atexit(StopAtExit);
    });
}

void WebWorkerImpl::EnsureRunning() {
    if (m_thread.joinable()) {
        return;
    }
    SetUpProcess();
    m_multi = curl_multi_init();
    if (m_multi == nullptr) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    m_thread = std::thread([this] { ThreadMain(); });
}

void WebWorkerImpl::PostCommand(Command command) {
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    curl_multi_wakeup(m_multi);
}

void WebWorkerImpl::Start(WebJob job, const std::shared_ptr<WebRequestState>& state) {
    state->id = ++m_nextId;
    job.id = state->id;
    m_live.emplace(state->id, state);
    // A file read that no cache check may answer never needs the network thread.
    const uint64_t id = job.id;
    const auto cannotStart = [this, id] {
        WebEvent event;
        event.kind = WebEvent::Kind::Done;
        event.id = id;
        event.outcome.error = "the web worker cannot start";
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    };
    if (job.localPath && !job.hooks.answer) {
        state->local = true;
        SetUpProcess();
        if (!m_files.Post(std::move(job))) {
            cannotStart();
        }
        return;
    }
    EnsureRunning();
    if (m_multi == nullptr) {
        cannotStart();
        return;
    }
    PostCommand(StartCommand{std::move(job)});
}

void WebWorkerImpl::MarkAborted(WebRequestState& state) {
    state.done = true;
    state.error = kAborted;
    state.onData = nullptr;
    state.onContentLength = nullptr;
    state.onFinished = nullptr;
}

void WebWorkerImpl::Abort(WebRequestState& state) {
    if (state.done) {
        return;
    }
    MarkAborted(state);
    m_live.erase(state.id);
    if (state.local) {
        m_files.Cancel(state.id);
    } else if (m_thread.joinable()) {
        PostCommand(AbortCommand{state.id});
    }
}

void WebWorkerImpl::ApplyHead(WebRequestState& state, WebOutcome& outcome) {
    state.headSeen = true;
    state.responseCode = outcome.responseCode;
    state.reason = outcome.reason;
    state.headers = outcome.headers;
    state.contentLength = outcome.contentLength;
    if (state.onContentLength) {
        // Moved out while it runs: it may abort or release its own request.
        auto callback = std::move(state.onContentLength);
        state.onContentLength = nullptr;
        const bool ran = RunCallback(state, [&] {
            callback(state.contentLength);
            return true;
        });
        if (!ran) {
            Abort(state);
        }
    }
}

void WebWorkerImpl::HandleDone(const std::shared_ptr<WebRequestState>& state, WebOutcome& outcome) {
    WebRequestState& s = *state;
    if (!s.headSeen && outcome.responseCode != 0) {
        ApplyHead(s, outcome);
        if (s.done) {
            return;
        }
    }
    s.done = true;
    s.responseCode = outcome.responseCode;
    s.reason = std::move(outcome.reason);
    s.error = std::move(outcome.error);
    s.headers = std::move(outcome.headers);
    s.contentLength = outcome.contentLength;
    s.downloaded = outcome.downloaded;
    s.bytes = std::move(outcome.body);
    s.bundle = std::move(outcome.bundle);
    s.bundleError = std::move(outcome.bundleError);
    // Callbacks may hold the request itself; dropping them breaks such cycles.
    s.onData = nullptr;
    s.onContentLength = nullptr;
    m_live.erase(s.id);
    if (!outcome.warning.empty()) {
        Log::Warning("{}", outcome.warning);
    }
    if (s.onFinished) {
        auto finished = std::move(s.onFinished);
        s.onFinished = nullptr;
        RunCallback(s, [&] {
            finished();
            return true;
        });
    }
}

void WebWorkerImpl::Poll() {
    if (m_polling) {
        return;
    }
    std::vector<WebEvent> events;
    {
        std::lock_guard lock(m_mutex);
        events.swap(m_events);
    }
    if (events.empty()) {
        return;
    }
    m_polling = true;
    struct PollingFlag {
        bool& flag;
        ~PollingFlag() { flag = false; }
    } polling{m_polling};
    for (WebEvent& event : events) {
        const auto it = m_live.find(event.id);
        if (it == m_live.end()) {
            continue;  // aborted or released: its news goes nowhere
        }
        // Held for the whole event, so a callback that releases its request is safe.
        const std::shared_ptr<WebRequestState> state = it->second.lock();
        if (!state || state->done) {
            m_live.erase(it);
            continue;
        }
        switch (event.kind) {
            case WebEvent::Kind::Head:
                ApplyHead(*state, event.outcome);
                break;
            case WebEvent::Kind::Progress:
                state->downloaded = event.outcome.downloaded;
                if (!event.chunk.empty() && state->onData) {
                    auto callback = std::move(state->onData);
                    state->onData = nullptr;
                    const bool keepGoing = RunCallback(
                        *state, [&] { return callback(event.chunk.data(), event.chunk.size()); });
                    if (state->done) {
                        break;
                    }
                    state->onData = std::move(callback);
                    if (!keepGoing) {
                        Abort(*state);
                    }
                }
                break;
            case WebEvent::Kind::Done:
                HandleDone(state, event.outcome);
                break;
        }
    }
}

void WebWorkerImpl::Shutdown() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        curl_multi_wakeup(m_multi);
        m_thread.join();
    }
    m_files.Stop();
    if (m_multi != nullptr) {
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
    }
    std::vector<Command> commands;
    std::vector<WebEvent> events;
    {
        std::lock_guard lock(m_mutex);
        commands.swap(m_commands);
        events.swap(m_events);
    }
    // Taken out first: a state's callbacks may own other requests, which would reach back
    // into the registry as they go.
    auto live = std::move(m_live);
    m_live.clear();
    for (auto& [id, weak] : live) {
        if (const auto state = weak.lock()) {
            MarkAborted(*state);
        }
    }
}

}  // namespace engine
