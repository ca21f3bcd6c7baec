#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>

#include "engine/web/WebJob.h"

namespace engine {

class WebWorkerImpl;
struct WebTransfer;

/// The worker thread's loop: takes commands, drives curl, posts events.
class WebWorkerLoop {
public:
    WebWorkerLoop(WebWorkerImpl& owner, CURLM* multi);
    ~WebWorkerLoop();
    WebWorkerLoop(const WebWorkerLoop&) = delete;
    WebWorkerLoop& operator=(const WebWorkerLoop&) = delete;

    /// Runs until the owner says stop.
    void Run();

private:
    void PostDone(uint64_t id, WebOutcome outcome);
    void Begin(WebJob job);
    void Remove(uint64_t id);
    void Flush(WebTransfer& t);
    void Finish(CURL* easy, CURLcode result);

    WebWorkerImpl& m_owner;
    CURLM* m_multi;
    std::unordered_map<uint64_t, std::unique_ptr<WebTransfer>> m_transfers;
    std::vector<WebEvent> m_events;
};

}  // namespace engine
