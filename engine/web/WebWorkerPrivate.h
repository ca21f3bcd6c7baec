#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "engine/archive/BundleFile.h"
#include "engine/web/WebRequest.h"

typedef void CURLM;

namespace engine {

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

/// What the worker learnt about one request. Filled on the worker thread, read on the main
/// thread once it has crossed the queue.
struct WebOutcome {
    long responseCode = 0;
    std::string reason;  ///< the status line's reason phrase, when the server sent one
    std::string error;
    WebHeaders headers;
    int64_t contentLength = -1;
    uint64_t downloaded = 0;
    std::vector<uint8_t> body;
    std::string warning;  ///< logged on the main thread; the request itself still succeeded
    /// Bundle reads: the body read as a bundle off the main thread (the bytes then live in
    /// it), or why it is not one.
    std::optional<BundleFile> bundle;
    std::string bundleError;
};

/// Steps a request adds on the worker thread. They run there, so they may only use what
/// they captured by value.
struct WebWorkerHooks {
    /// Before any transfer; answering true means it filled the outcome itself (a cache hit)
    /// and the URL is never fetched. finish does not run then.
    std::function<bool(WebOutcome&)> answer;
    /// After the transfer, before the outcome leaves the worker.
    std::function<void(WebOutcome&)> finish;
    /// Local files: reads the file instead of the plain read (the bundle reads fill the
    /// bundle's own buffer).
    std::function<WebOutcome(const std::string& path)> readFile;
};

/// A request as the worker sees it: plain values only.
struct WebJob {
    uint64_t id = 0;
    std::string url;
    /// The file to read instead of fetching url (file:// and the built-in data folder forms).
    std::optional<std::string> localPath;
    std::string method = "GET";
    WebHeaders headers;
    std::vector<uint8_t> body;
    int timeoutSeconds = 0;
    /// The body goes to the main thread piece by piece instead of being kept.
    bool streaming = false;
    WebWorkerHooks hooks;
};

/// The main thread's side of one request: what callers read, and their callbacks.
struct WebRequestState {
    uint64_t id = 0;
    std::string url;
    std::function<bool(const uint8_t* data, size_t size)> onData;
    std::function<void(int64_t contentLength)> onContentLength;
    /// Internal: runs in Poll right after the request became done from a worker answer;
    /// never after an abort.
    std::function<void()> onFinished;

    /// Read by the file readers, not the network thread.
    bool local = false;
    bool done = false;
    bool headSeen = false;
    long responseCode = 0;
    std::string reason;
    std::string error;
    std::vector<uint8_t> bytes;
    WebHeaders headers;
    uint64_t downloaded = 0;
    int64_t contentLength = -1;
    std::optional<BundleFile> bundle;
    std::string bundleError;
};

/// One message from the worker to the main thread.
struct WebEvent {
    enum class Kind { Head, Progress, Done };
    Kind kind = Kind::Progress;
    uint64_t id = 0;
    /// Head: code, reason, headers, length. Progress: downloaded. Done: everything.
    WebOutcome outcome;
    /// Progress of a streaming request: the bytes that arrived since the last event.
    std::vector<uint8_t> chunk;
};

/// Reads a whole file as the worker does for file:// URLs: 200 with the bytes, 404 with
/// "file not found: PATH" when it is missing, code 0 with the reason when it cannot be read.
/// Any thread.
WebOutcome ReadLocalFile(const std::string& path);
/// As above, with the bytes read into a buffer that is not cleared first; the outcome's
/// body stays empty.
WebOutcome ReadLocalFile(const std::string& path, FileBytes& into);

/// The file a URL names, when it is file:// or one of the built-in data folder's forms;
/// std::nullopt for anything the network should fetch.
std::optional<std::string> LocalPathOfUrl(std::string_view url);

/// Runs a worker hook; one that throws fails its request instead of the thread it runs on.
/// True when the hook answered (or failed, which answers too).
template <class F>
bool RunWorkerHook(WebOutcome& outcome, F&& hook) {
    try {
        return hook();
    } catch (const std::exception& e) {
        outcome = {};
        outcome.error = fmt::format("request failed: {}", e.what());
    } catch (...) {
        outcome = {};
        outcome.error = "request failed";
    }
    return true;
}

/// Reads the file of a job (job.localPath; with its readFile hook when it has one) and
/// appends its events: the head and, for a streaming job, the bytes as one piece when it was
/// read, then its outcome after the finish hook. Any thread.
void ReadLocalJob(WebJob& job, std::vector<WebEvent>& events);

/// The threads that read local files, so that loads in flight overlap and a read never
/// waits behind a network transfer. Jobs come from the main thread; each job's events go,
/// as soon as it is read, to the sink (the worker's locked event queue).
class WebFileReaders {
public:
    using Sink = std::function<void(std::vector<WebEvent>& events)>;

    explicit WebFileReaders(Sink sink) : m_sink(std::move(sink)) {}
    ~WebFileReaders() { Stop(); }
    WebFileReaders(const WebFileReaders&) = delete;
    WebFileReaders& operator=(const WebFileReaders&) = delete;

    /// Queues a job, starting the threads when they are not running; false when no thread
    /// can be started. Main thread.
    bool Post(WebJob job);
    /// Drops the job when no thread has taken it yet. Main thread.
    void Cancel(uint64_t id);
    /// Stops and joins the threads; jobs not yet taken are dropped. Main thread.
    void Stop();

private:
    void ThreadMain();
    /// Waits for a job: false once told to stop.
    bool Take(WebJob& job);

    Sink m_sink;
    std::vector<std::thread> m_threads;

    // Shared, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<WebJob> m_jobs;
    int m_sleeping = 0;
    /// A sleeper was told to wake and has not yet; the main thread wakes one reader at a
    /// time and each woken reader wakes the next while work is left.
    bool m_wakePending = false;
    bool m_stop = false;
    /// Queued jobs, readable without the lock so that an idle reader can watch for work
    /// for a moment before it sleeps.
    std::atomic<size_t> m_queued{0};
    /// Readers watching for work: while one does, no sleeper needs waking.
    std::atomic<int> m_watching{0};
};

/// The web worker: the main thread's registry of live requests, the locked queues, the
/// background thread that owns libcurl and the file readers.
class WebWorkerImpl {
public:
    /// Lives until the process ends, so a request released during static destruction
    /// still finds it; the thread itself is stopped at exit.
    static WebWorkerImpl& Get();

    // Main thread.
    /// Registers the request and hands its job to the worker, starting the thread if needed.
    void Start(WebJob job, const std::shared_ptr<WebRequestState>& state);
    void Abort(WebRequestState& state);
    void Poll();
    size_t activeCount() const { return m_live.size(); }
    void Shutdown();

private:
    struct StartCommand {
        WebJob job;
    };
    struct AbortCommand {
        uint64_t id;
    };
    using Command = std::variant<StartCommand, AbortCommand>;
    friend class WebWorkerLoop;

    WebWorkerImpl() = default;
    /// Once per process: libcurl's global set-up and the stop at exit.
    static void SetUpProcess();
    void EnsureRunning();
    void PostCommand(Command command);
    /// Marks the request done with the error "aborted" and forgets its callbacks.
    void MarkAborted(WebRequestState& state);
    void ApplyHead(WebRequestState& state, WebOutcome& outcome);
    void HandleDone(const std::shared_ptr<WebRequestState>& state, WebOutcome& outcome);

    // Worker thread, through WebWorkerLoop.
    void ThreadMain();
    /// Takes the commands; false once the worker is told to stop.
    bool TakeCommands(std::vector<Command>& commands);
    void PostEvents(std::vector<WebEvent>& events);

    WebFileReaders m_files{[this](std::vector<WebEvent>& events) { PostEvents(events); }};

    // Main thread only.
    std::unordered_map<uint64_t, std::weak_ptr<WebRequestState>> m_live;
    uint64_t m_nextId = 0;
    bool m_polling = false;
    std::thread m_thread;
    /// Created and destroyed on the main thread while the worker is not running; the worker
    /// uses it in between, and the main thread only calls curl_multi_wakeup on it.
    CURLM* m_multi = nullptr;

    // Shared, under m_mutex.
    std::mutex m_mutex;
    std::vector<Command> m_commands;
    std::vector<WebEvent> m_events;
    bool m_stop = false;
};

/// Internal entry points for the bundle requests, which add worker hooks and a completion
/// step to a plain request.
struct WebRequestAccess {
    static std::shared_ptr<WebRequest> Send(std::string url, WebRequestOptions options,
                                            WebWorkerHooks hooks, std::function<void()> onFinished);
    /// Reads a file by its path in the worker (the file URL forms are understood too); the
    /// finish hook runs on the reading thread.
    static std::shared_ptr<WebRequest> ReadFile(std::string path, WebWorkerHooks hooks,
                                                std::function<void()> onFinished);
    /// Main thread; what the bundle requests read and take from a finished request.
    static WebRequestState& State(WebRequest& request) { return *request.m_state; }
};

}  // namespace engine
