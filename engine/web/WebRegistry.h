#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/web/WebJob.h"
#include "engine/web/WebRequestState.h"

namespace engine {

class IoInFlight;
class WebInbox;

/// One client's side of the web worker: its requests in flight and the inbox where the
/// shared worker threads leave their results. It lives in the client's state (one per
/// runtime), and everything here runs on that client's thread, so a result is handed over
/// only to the client that started the request, in its own Poll. Destroying it (the runtime
/// goes) aborts every request still in flight and lets go of the shared worker.
class WebRegistry {
public:
    WebRegistry();
    ~WebRegistry();
    WebRegistry(const WebRegistry&) = delete;
    WebRegistry& operator=(const WebRegistry&) = delete;

    /// The current client's registry, made on first use.
    static WebRegistry& Current();
    /// The current client's registry, or nullptr when it never made a request.
    static WebRegistry* FindCurrent();

    /// Registers the request and hands its job to the shared worker.
    void Start(WebJob job, const std::shared_ptr<WebRequestState>& state);
    void Abort(WebRequestState& state);
    /// Hands what the worker learnt over to this client's requests.
    void Poll();
    size_t activeCount() const { return m_live.size(); }
    /// Aborts every request in flight (each reads as done, "aborted"), drops what was
    /// queued for them and lets go of the shared worker; the next request holds it again.
    void Shutdown();

private:
    /// Marks the request done with the error "aborted" and forgets its callbacks.
    static void MarkAborted(WebRequestState& state);
    void ApplyHead(WebRequestState& state, WebOutcome& outcome);
    void HandleDone(const std::shared_ptr<WebRequestState>& state, WebOutcome& outcome);

    std::shared_ptr<IoInFlight> m_io;
    std::shared_ptr<WebInbox> m_inbox;
    std::unordered_map<uint64_t, std::weak_ptr<WebRequestState>> m_live;
    bool m_polling = false;
    /// This client holds the shared worker (from its first request to Shutdown).
    bool m_holding = false;
};

}  // namespace engine
