#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>

#include "engine/web/WebJob.h"

namespace engine {

class WebWorkerThread;
struct WebTransfer;

/// The worker thread's loop: takes commands, drives curl, posts events.
class WebWorkerLoop {
public:
    WebWorkerLoop(WebWorkerThread& owner, CURLM* multi);
    ~WebWorkerLoop();
    WebWorkerLoop(const WebWorkerLoop&) = delete;
    WebWorkerLoop& operator=(const WebWorkerLoop&) = delete;

    /// Runs until the owner says stop.
    void Run();

private:
    /// Queues an event for the job's client; Post hands them over, one lock per run of
    /// events of the same client.
    void Queue(const WebJob& job, WebEvent event);
    void PostDone(const WebJob& job, WebOutcome outcome);
    void Post();
    void Begin(WebJob job);
    void Remove(uint64_t id);
    void Flush(WebTransfer& t);
    /// curl says the transfer ended.
    void Finish(CURL* easy, CURLcode result);
    /// Ends the transfers that passed their stall limit.
    void EndStalled();
    /// Posts the outcome and frees the transfer.
    void Complete(std::unique_ptr<WebTransfer> transfer, CURLcode result);
    /// How long the loop may sleep: until the next stall deadline, at most the idle wait.
    int WaitMs() const;

    struct Outgoing {
        std::shared_ptr<WebInbox> inbox;
        WebEvent event;
    };

    WebWorkerThread& m_owner;
    CURLM* m_multi;
    std::unordered_map<uint64_t, std::unique_ptr<WebTransfer>> m_transfers;
    std::vector<Outgoing> m_out;
    std::vector<WebEvent> m_batch;
};

}  // namespace engine
