#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/web/WebFileReaders.h"
#include "engine/web/WebJob.h"

typedef void CURLM;

namespace engine {

/// The web worker that every client of the process shares, on purpose: one network thread
/// (libcurl multi) and the file readers. A client holds it from its first request until it
/// shuts its requests down or is destroyed; it starts with the first request of any client
/// and stops, joining its threads, when the last holder lets go (or at exit). What it learns
/// goes to the inbox of the job's client, never to a shared queue.
///
/// Locking: m_mutex serialises the clients' calls (hold and release, start and stop,
/// posting jobs and aborts), so that one client's release never stops the threads under
/// another's request. m_queueMutex guards the command queue shared with the network thread,
/// which takes only that one. Order: m_mutex, then m_queueMutex.
class WebWorkerThread {
public:
    /// Never destroyed: a client may let go during static destruction.
    static WebWorkerThread& Get();
    /// A job id unique in the process. Any thread.
    static uint64_t NextId();

    // Any client's thread.
    void Hold();
    /// The last release stops the threads.
    void Release();
    /// Hands the job to a file reader (local) or the network thread, starting it when
    /// needed; false when no thread can be started (the job is then dropped).
    bool Post(WebJob job, bool local);
    /// Stops a job: dropped when no reader has taken it, removed from the network thread.
    void Abort(uint64_t id, bool local);

    // The network thread, through WebWorkerLoop.
    /// Takes the commands; false once the thread is told to stop.
    bool TakeCommands(std::vector<WebCommand>& commands);

private:
    WebWorkerThread() = default;
    /// Once per process: libcurl's global set-up and the stop at exit.
    static void SetUpProcess();
    static void StopAtExit();
    /// Under m_mutex.
    bool EnsureRunning();
    void PostCommand(WebCommand command);
    void Stop();
    void ThreadMain();

    WebFileReaders m_files;

    // Under m_mutex.
    std::mutex m_mutex;
    int m_holders = 0;
    bool m_exited = false;
    std::thread m_thread;
    /// Made and freed under m_mutex while the network thread is not running; that thread
    /// uses it in between, and clients only call curl_multi_wakeup on it.
    CURLM* m_multi = nullptr;

    // Shared with the network thread, under m_queueMutex.
    std::mutex m_queueMutex;
    std::vector<WebCommand> m_commands;
    bool m_stop = false;

    static inline std::atomic<uint64_t> s_nextId{0};
};

}  // namespace engine
