/*
 * Manages the lifetime of the network thread and the file readers that all clients share. Post
 * starts what a job needs and hands it over; the network thread collects its commands through
 * TakeCommands from a locked queue. The last Release stops everything, after which a new Post can
 * start it again; the stop at exit is final.
 */
#include "engine/web/WebWorkerThread.h"

#include <cstdlib>
#include <system_error>

#include <curl/curl.h>
#include <pthread.h>

#include "engine/web/WebWorkerLoop.h"

namespace engine {

WebWorkerThread& WebWorkerThread::Get() {
    static WebWorkerThread* worker = new WebWorkerThread();
    return *worker;
}

uint64_t WebWorkerThread::NextId() {
    return s_nextId.fetch_add(1, std::memory_order_relaxed) + 1;
}

void WebWorkerThread::SetUpProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Registered after curl (and the TLS library) set up their own exit handlers, so
        // the threads stop before those run.
        std::atexit(StopAtExit);
    });
}

void WebWorkerThread::StopAtExit() {
    WebWorkerThread& worker = Get();
    std::lock_guard lock(worker.m_mutex);
    // Set before Stop so that a later Post, from static destruction for example, fails instead of
    // starting threads again.
    worker.m_exited = true;
    worker.Stop();
}

void WebWorkerThread::Hold() {
    std::lock_guard lock(m_mutex);
    ++m_holders;
}

void WebWorkerThread::Release() {
    std::lock_guard lock(m_mutex);
    if (m_holders > 0 && --m_holders == 0) {
        Stop();
    }
}

bool WebWorkerThread::EnsureRunning() {
    if (m_thread.joinable()) {
        return true;
    }
    if (m_exited) {
        return false;
    }
    m_multi = curl_multi_init();
    if (m_multi == nullptr) {
        return false;
    }
    {
        std::lock_guard lock(m_queueMutex);
        // Still true after an earlier Stop; the new thread would otherwise end at its first
        // TakeCommands.
        m_stop = false;
    }
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error&) {
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
        return false;
    }
    return true;
}

bool WebWorkerThread::Post(WebJob job, bool local) {
    SetUpProcess();
    std::lock_guard lock(m_mutex);
    if (local) {
        return !m_exited && m_files.Post(std::move(job));
    }
    if (!EnsureRunning()) {
        return false;
    }
    PostCommand(WebStartCommand{std::move(job)});
    return true;
}

void WebWorkerThread::Abort(uint64_t id, bool local) {
    std::lock_guard lock(m_mutex);
    if (local) {
        m_files.Cancel(id);
    } else if (m_thread.joinable()) {
        // Without a running thread m_multi is null and there is nothing to abort.
        PostCommand(WebAbortCommand{id});
    }
}

void WebWorkerThread::PostCommand(WebCommand command) {
    {
        std::lock_guard lock(m_queueMutex);
        m_commands.push_back(std::move(command));
    }
    curl_multi_wakeup(m_multi);
}

bool WebWorkerThread::TakeCommands(std::vector<WebCommand>& commands) {
    std::lock_guard lock(m_queueMutex);
    if (m_stop) {
        return false;
    }
    commands.swap(m_commands);
    return true;
}

// Runs with m_mutex held; joining is possible then because the network thread takes only
// m_queueMutex. The join comes before curl_multi_cleanup, as the loop detaches its transfers from
// m_multi when it ends.
void WebWorkerThread::Stop() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_queueMutex);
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
    // Declared before the lock, so the dropped jobs are destroyed after m_queueMutex is released.
    std::vector<WebCommand> dropped;
    std::lock_guard lock(m_queueMutex);
    dropped.swap(m_commands);
}

void WebWorkerThread::ThreadMain() {
    pthread_setname_np(pthread_self(), "veldor-web");
    WebWorkerLoop loop(*this, m_multi);
    loop.Run();
}

}  // namespace engine
