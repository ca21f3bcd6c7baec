/*
 * Carries one client's web requests to the shared worker and their results back. Start gives a
 * request its id, notes it in m_live by weak pointer and posts its job; answers gather in m_inbox
 * until Poll hands them on through ApplyHead, onData or HandleDone. A request leaves m_live once
 * it is finished, aborted or found released. Callbacks may start, abort or release requests in the
 * middle of a Poll, which is why the code looks requests up afresh and moves callbacks out before
 * running them.
 */
#include "engine/web/WebRegistry.h"

#include <exception>
#include <utility>
#include <vector>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/IoInFlight.h"
#include "engine/web/WebInbox.h"
#include "engine/web/WebWorkerThread.h"

namespace engine {
namespace {

constexpr const char* kAborted = "aborted";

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
    // Reached only after a throw. For onData false already means "stop", so a throw and a refusal
    // end the request the same way.
    return false;
}

}  // namespace

// The inbox is built from m_io, so m_io must stay declared before m_inbox in the class.
WebRegistry::WebRegistry()
    : m_io(IoInFlight::Current()), m_inbox(std::make_shared<WebInbox>(m_io)) {}

WebRegistry::~WebRegistry() {
    Shutdown();
}

WebRegistry& WebRegistry::Current() {
    return StateStore::Current().Get<WebRegistry>();
}

WebRegistry* WebRegistry::FindCurrent() {
    return StateStore::Current().Find<WebRegistry>();
}

void WebRegistry::Start(WebJob job, const std::shared_ptr<WebRequestState>& state) {
    WebWorkerThread& worker = WebWorkerThread::Get();
    if (!m_holding) {
        worker.Hold();
        m_holding = true;
    }
    state->id = WebWorkerThread::NextId();
    state->owner = this;
    state->inFlight = m_io->Begin();
    job.id = state->id;
    job.inbox = m_inbox;
    m_live.emplace(state->id, state);
    // A file read that no cache check may answer never needs the network thread.
    state->local = job.localPath && !job.hooks.answer;
    // A failed post becomes a Done event, so the caller gets its handle first and learns of the
    // error in a later Poll, like any other result.
    if (!worker.Post(std::move(job), state->local)) {
        WebEvent event;
        event.kind = WebEvent::Kind::Done;
        event.id = state->id;
        event.outcome.error = "the web worker cannot start";
        m_inbox->Post(std::move(event));
    }
}

// Leaves m_live to the caller. done is set before the callbacks go, because destroying one may
// release a handle whose Abort then finds nothing left to do.
void WebRegistry::MarkAborted(WebRequestState& state) {
    state.done = true;
    state.error = kAborted;
    state.onData = nullptr;
    state.onContentLength = nullptr;
    state.onFinished = nullptr;
    state.inFlight.End();
}

// Events already queued for this id need no clean-up: once the id is out of m_live, Poll skips
// them.
void WebRegistry::Abort(WebRequestState& state) {
    if (state.done) {
        return;
    }
    MarkAborted(state);
    m_live.erase(state.id);
    WebWorkerThread::Get().Abort(state.id, state.local);
}

// Copies the reason and headers instead of moving them, since HandleDone may pass its own outcome
// here and read it again afterwards.
void WebRegistry::ApplyHead(WebRequestState& state, WebOutcome& outcome) {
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

void WebRegistry::HandleDone(const std::shared_ptr<WebRequestState>& state, WebOutcome& outcome) {
    WebRequestState& s = *state;
    // No Head event came before the result, yet there was an answer: the head is applied now, so
    // onContentLength still runs before the request is done. If that callback aborts, the
    // "aborted" state stands and the outcome is dropped.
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
    s.inFlight.End();
    // Callbacks may hold the request itself; dropping them breaks such cycles.
    s.onData = nullptr;
    s.onContentLength = nullptr;
    m_live.erase(s.id);
    if (!outcome.warning.empty()) {
        Log::Warning("{}", outcome.warning);
    }
    // The request is already done and out of m_live here, so activeCount no longer counts it and a
    // throw is only logged.
    if (s.onFinished) {
        auto finished = std::move(s.onFinished);
        s.onFinished = nullptr;
        RunCallback(s, [&] {
            finished();
            return true;
        });
    }
}

void WebRegistry::Poll() {
    // A callback that calls Poll gets nothing; a nested batch would overtake the events still
    // waiting in this one.
    if (m_polling) {
        return;
    }
    std::vector<WebEvent> events;
    m_inbox->Take(events);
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
                    // Moved out so that an Abort from inside the callback, which clears onData,
                    // does not destroy the function while it runs. It goes back only if the
                    // request is still live.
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

void WebRegistry::Shutdown() {
    // Closed first, so nothing the threads still post reaches these requests.
    m_inbox->Close();
    // A fresh inbox lets the registry serve new requests after the shutdown.
    m_inbox = std::make_shared<WebInbox>(m_io);
    // Taken out first: a state's callbacks may own other requests, which would reach back
    // into the registry as they go (and could even start new ones).
    WebWorkerThread& worker = WebWorkerThread::Get();
    // Dropping callbacks can add requests to m_live again, so this repeats until a pass leaves it
    // empty. m_holding stays true meanwhile, so such requests take no second hold and the one
    // Release below is enough.
    while (!m_live.empty()) {
        auto live = std::move(m_live);
        m_live.clear();
        for (auto& [id, weak] : live) {
            if (const auto state = weak.lock(); state && !state->done) {
                MarkAborted(*state);
                worker.Abort(id, state->local);
            }
        }
    }
    if (m_holding) {
        m_holding = false;
        worker.Release();
    }
}

}  // namespace engine
