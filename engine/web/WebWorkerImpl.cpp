/*
 * Runs web requests through one process-wide object that owns a curl network thread and a set of
 * file readers. Start and Abort queue commands for the thread, which takes them with TakeCommands;
 * results come back through PostEvents and wait until Poll hands them to their requests. m_mutex
 * guards the two queues and the stop flag only. m_live and the request states are used without it,
 * so Start, Abort, Poll and Shutdown belong on one thread.
 */
#include "engine/web/WebWorkerImpl.h"

#include <cstdlib>
#include <exception>
#include <iterator>
#include <mutex>

#include <curl/curl.h>
#include <pthread.h>

#include "engine/log/Log.h"
#include "engine/web/WebWorkerLoop.h"

namespace engine {
namespace {

constexpr const char* kAborted = "aborted";

// Set by the first Get. The exit handler reads this pointer instead of calling Get, so it never
// creates a worker just to stop it.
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

}  // namespace

void WebWorkerImpl::ThreadMain() {
    pthread_setname_np(pthread_self(), "veldor-web");
    // The loop lives on this thread's stack, so it is gone before the join in Shutdown returns and
    // the multi handle is cleaned up.
    WebWorkerLoop loop(*this, m_multi);
    loop.Run();
}

// False tells the loop to stop; commands still queued are then left for Shutdown to drop. Pass an
// empty vector, since the swap puts its contents into the queue.
bool WebWorkerImpl::TakeCommands(std::vector<WebCommand>& commands) {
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
    // The swap avoids moving events one by one when nothing is waiting. Otherwise they go behind
    // the older ones, so 3 new events after 2 waiting make 5 in order of arrival.
    if (m_events.empty()) {
        m_events.swap(events);
    } else {
        std::move(events.begin(), events.end(), std::back_inserter(m_events));
    }
}

WebWorkerImpl& WebWorkerImpl::Get() {
    // Never destroyed: requests may be released by other statics' destructors at exit.
    static WebWorkerImpl* worker = [] {
        g_worker = new WebWorkerImpl();
        return g_worker;
    }();
    return *worker;
}

// Runs once per process, even if the worker is shut down and started again. File-only requests
// come here too, so that the exit handler also stops the readers.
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
    // Start sees the failure by m_multi still being null.
    if (m_multi == nullptr) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // An earlier Shutdown leaves this true, and a thread started before the reset could quit
        // at its first TakeCommands.
        m_stop = false;
    }
    m_thread = std::thread([this] { ThreadMain(); });
}

void WebWorkerImpl::PostCommand(WebCommand command) {
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    // Gets the thread out of its wait in curl, so the command is not held up until the next
    // network activity or time-out. The multi handle must exist, which holds after a successful
    // EnsureRunning and while the thread is joinable.
    curl_multi_wakeup(m_multi);
}

void WebWorkerImpl::Start(WebJob job, const std::shared_ptr<WebRequestState>& state) {
    state->id = ++m_nextId;
    job.id = state->id;
    m_live.emplace(state->id, state);
    // A file read that no cache check may answer never needs the network thread.
    const uint64_t id = job.id;
    // Reports the failure as a Done event for a later Poll. The id is captured by value because
    // the job may already have been moved away.
    const auto cannotStart = [this, id] {
        WebEvent event;
        event.kind = WebEvent::Kind::Done;
        event.id = id;
        event.outcome.error = "the web worker cannot start";
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    };
    // A local file with an answer hook takes the network route below; only one without the hook
    // goes straight to the readers.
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
    PostCommand(WebStartCommand{std::move(job)});
}

void WebWorkerImpl::MarkAborted(WebRequestState& state) {
    state.done = true;
    state.error = kAborted;
    state.onData = nullptr;
    state.onContentLength = nullptr;
    state.onFinished = nullptr;
}

// Cancels with whichever side has the job. When the network thread is not running there is nobody
// to tell, and events already queued are skipped by Poll because the id has left m_live.
void WebWorkerImpl::Abort(WebRequestState& state) {
    if (state.done) {
        return;
    }
    MarkAborted(state);
    m_live.erase(state.id);
    if (state.local) {
        m_files.Cancel(state.id);
    } else if (m_thread.joinable()) {
        PostCommand(WebAbortCommand{state.id});
    }
}

// The outcome is copied from, not moved, as HandleDone still needs it after calling this.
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
    // Covers a result whose head was not delivered earlier: onContentLength gets its call before
    // the request is done, and an abort from it ends the handling here.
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
    // Removed before onFinished runs, so the callback finds this request no longer among the live
    // ones.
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
        // Only the swap is under the lock. Callbacks run without it because they may call Start or
        // Abort, which lock the same mutex and would deadlock.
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
                    // The state's slot is empty during the call, so an abort from inside cannot
                    // destroy the running function. It is restored only when the request survived,
                    // and a false answer or a throw then aborts it.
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

// The order matters: the network thread is stopped and joined before the multi handle it uses is
// freed, and requests are marked aborted last. A later Start builds the thread and handle anew.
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
        // Cleared so that a second Shutdown, such as the one at exit, does not free the handle
        // twice.
        m_multi = nullptr;
    }
    // Swapped into locals so that jobs and results are destroyed after the lock is released.
    std::vector<WebCommand> commands;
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
    // No abort commands are sent, as the network thread has already been joined. Requests whose
    // handles are gone fail to lock and are passed over.
    for (auto& [id, weak] : live) {
        if (const auto state = weak.lock()) {
            MarkAborted(*state);
        }
    }
}

}  // namespace engine
