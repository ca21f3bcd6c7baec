#include "engine/log/Log.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "engine/core/StateStore.h"

namespace engine {
namespace {

struct Pending {
    LogType type;
    std::string message;
    std::string stackTrace;
};

class LogClient;

// What every client shares: the console (spdlog's logger is thread-safe) and the list of
// live clients that lines from threads without a client go to. Never destroyed, so threads
// that end after the process's statics still find it.
struct LogShared {
    std::shared_ptr<spdlog::logger> console;
    std::atomic<bool> consoleEnabled{true};
    std::atomic<int> nextListenerId{1};
    std::mutex clientsMutex;  // before any client's queue lock
    std::vector<LogClient*> clients;

    LogShared() {
        console = spdlog::stderr_color_mt("veldor");
        console->set_pattern("%^%L%$ %v");
        console->set_level(spdlog::level::trace);
    }
};

LogShared& Shared() {
    static auto* s_shared = new LogShared();
    return *s_shared;
}

// A listener's own lines never come back to the listeners of its thread.
thread_local bool t_dispatching = false;

// One client's listeners and the lines other threads left for them. Lives in a client's
// state store (a runtime's, or the thread's own for tools and tests); listeners are called
// on that store's thread only.
class LogClient {
public:
    LogClient() {
        LogShared& shared = Shared();
        std::lock_guard lock(shared.clientsMutex);
        shared.clients.push_back(this);
    }
    ~LogClient() {
        LogShared& shared = Shared();
        std::lock_guard lock(shared.clientsMutex);
        std::erase(shared.clients, this);
    }
    LogClient(const LogClient&) = delete;
    LogClient& operator=(const LogClient&) = delete;

    int Add(Log::Listener listener) {
        const int id = Shared().nextListenerId.fetch_add(1, std::memory_order_relaxed);
        m_listeners.emplace_back(id, std::move(listener));
        m_listening.fetch_add(1, std::memory_order_relaxed);
        return id;
    }
    bool Remove(int id) {
        bool found = false;
        for (auto& entry : m_listeners) {
            if (entry.first == id) {
                entry.first = 0;
                found = true;
                m_listening.fetch_sub(1, std::memory_order_relaxed);
            }
        }
        if (found && !m_dispatching) {
            std::erase_if(m_listeners, [](const auto& entry) { return entry.first == 0; });
        }
        return found;
    }

    void Dispatch(const std::string& message, const std::string& stackTrace, LogType type);

    // Any thread; a client with no listener keeps nothing, so an undrained one cannot grow.
    void Queue(const Pending& line) {
        if (m_listening.load(std::memory_order_relaxed) == 0) {
            return;
        }
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(line);
    }
    void Drain() {
        std::deque<Pending> pending;
        {
            std::lock_guard lock(m_queueMutex);
            pending.swap(m_queue);
        }
        for (const Pending& p : pending) {
            Dispatch(p.message, p.stackTrace, p.type);
        }
    }

private:
    std::vector<std::pair<int, Log::Listener>> m_listeners;
    std::atomic<int> m_listening{0};
    bool m_dispatching = false;
    std::mutex m_queueMutex;
    std::deque<Pending> m_queue;
};

spdlog::level::level_enum ToSpd(LogType type) {
    switch (type) {
        case LogType::Error:
        case LogType::Exception:
        case LogType::Assert:
            return spdlog::level::err;
        case LogType::Warning:
            return spdlog::level::warn;
        case LogType::Info:
            break;
    }
    return spdlog::level::info;
}

void Print(LogType type, const std::string& message, const char* file, int line) {
    LogShared& s = Shared();
    if (!s.consoleEnabled.load(std::memory_order_relaxed)) {
        return;
    }
#ifndef NDEBUG
    if (file != nullptr) {
        s.console->log(ToSpd(type), "{} ({}:{})", message, file, line);
        return;
    }
#else
    (void)file;
    (void)line;
#endif
    s.console->log(ToSpd(type), "{}", message);
}

void LogClient::Dispatch(const std::string& message, const std::string& stackTrace, LogType type) {
    if (t_dispatching) {
        return;
    }
    t_dispatching = true;
    m_dispatching = true;
    // A listener may add or remove listeners: walk by index over ids, not iterators.
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        if (m_listeners[i].first == 0) {
            continue;
        }
        Log::Listener listener = m_listeners[i].second;
        try {
            listener(message, stackTrace, type);
        } catch (...) {
            Print(LogType::Error, "log listener threw; line dropped for it", nullptr, 0);
        }
    }
    std::erase_if(m_listeners, [](const auto& entry) { return entry.first == 0; });
    m_dispatching = false;
    t_dispatching = false;
}

// The clients whose main thread this is: the running client (a runtime, or a store scope,
// is current here) and the thread's own listeners, added outside any runtime (tools, tests)
// or marked by Log::SetMainThread. A thread that has neither belongs to no client.
struct ThreadClients {
    bool ofClient = false;
    LogClient* running = nullptr;
    LogClient* own = nullptr;
};

ThreadClients ClientsOfThread() {
    ThreadClients clients;
    StateStore& own = StateStore::ThreadStore();
    if (StateStore* running = StateStore::Running(); running != nullptr && running != &own) {
        clients.ofClient = true;
        clients.running = running->Find<LogClient>();
    }
    clients.own = own.Find<LogClient>();
    clients.ofClient = clients.ofClient || clients.own != nullptr;
    return clients;
}

void Deliver(LogType type, std::string message, std::string stackTrace) {
    const ThreadClients clients = ClientsOfThread();
    if (clients.ofClient) {
        if (clients.running != nullptr) {
            clients.running->Dispatch(message, stackTrace, type);
        }
        if (clients.own != nullptr) {
            clients.own->Dispatch(message, stackTrace, type);
        }
        return;
    }
    // A thread of no client (an I/O thread, the web worker): every live client gets the
    // line at its next drain.
    const Pending line{type, std::move(message), std::move(stackTrace)};
    LogShared& shared = Shared();
    std::lock_guard lock(shared.clientsMutex);
    for (LogClient* client : shared.clients) {
        client->Queue(line);
    }
}

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Info:
            return "Log";
        case LogType::Exception:
            return "Exception";
    }
    return "Log";
}

int Log::AddListener(Listener listener) {
    return StateStore::Current().Get<LogClient>().Add(std::move(listener));
}

void Log::RemoveListener(int id) {
    // Ids are unique in the process: the listener is in the running client's list or in
    // the thread's own.
    const ThreadClients clients = ClientsOfThread();
    if (clients.running != nullptr && clients.running->Remove(id)) {
        return;
    }
    if (clients.own != nullptr) {
        clients.own->Remove(id);
    }
}

void Log::Write(LogType type, std::string message, std::string stackTrace) {
    Print(type, message, nullptr, 0);
    Deliver(type, std::move(message), std::move(stackTrace));
}

void Log::WriteAt(LogType type, const char* file, int line, std::string message) {
    Print(type, message, file, line);
    Deliver(type, std::move(message), {});
}

void Log::Drain() {
    const ThreadClients clients = ClientsOfThread();
    if (clients.running != nullptr) {
        clients.running->Drain();
    }
    if (clients.own != nullptr) {
        clients.own->Drain();
    }
}

void Log::SetMainThread() {
    StateStore::ThreadStore().Get<LogClient>();
}

bool Log::IsMainThread() {
    return ClientsOfThread().ofClient;
}

void Log::SetConsoleEnabled(bool enabled) {
    Shared().consoleEnabled.store(enabled);
}

}  // namespace engine
