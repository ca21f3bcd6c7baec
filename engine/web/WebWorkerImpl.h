#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/web/WebFileReaders.h"
#include "engine/web/WebJob.h"
#include "engine/web/WebRequestState.h"

typedef void CURLM;

namespace engine {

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

    // Worker thread, through WebWorkerLoop.
    /// Takes the commands; false once the worker is told to stop.
    bool TakeCommands(std::vector<WebCommand>& commands);
    void PostEvents(std::vector<WebEvent>& events);

private:
    WebWorkerImpl() = default;
    /// Once per process: libcurl's global set-up and the stop at exit.
    static void SetUpProcess();
    void EnsureRunning();
    void PostCommand(WebCommand command);
    /// Marks the request done with the error "aborted" and forgets its callbacks.
    void MarkAborted(WebRequestState& state);
    void ApplyHead(WebRequestState& state, WebOutcome& outcome);
    void HandleDone(const std::shared_ptr<WebRequestState>& state, WebOutcome& outcome);
    void ThreadMain();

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
    std::vector<WebCommand> m_commands;
    std::vector<WebEvent> m_events;
    bool m_stop = false;
};

}  // namespace engine
