#include "engine/log/Log.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace engine {
namespace {

struct Pending {
    LogType type;
    std::string message;
    std::string stackTrace;
};

struct LogState {
    std::mutex queueMutex;
    std::deque<Pending> queue;
    std::vector<std::pair<int, Log::Listener>> listeners;
    int nextId = 1;
    bool dispatching = false;
    std::atomic<bool> consoleEnabled{true};
    std::atomic<std::thread::id> mainThread{};
    std::shared_ptr<spdlog::logger> console;

    LogState() {
        console = spdlog::stderr_color_mt("veldor");
        console->set_pattern("%^%L%$ %v");
        console->set_level(spdlog::level::trace);
    }
};

LogState& State() {
    static LogState state;
    return state;
}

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

void Print(LogState& s, LogType type, const std::string& message, const char* file, int line) {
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

void Dispatch(LogState& s, const std::string& message, const std::string& stackTrace,
              LogType type) {
    if (s.dispatching) {
        return;
    }
    s.dispatching = true;
    // A listener may add or remove listeners: walk by index over ids, not iterators.
    for (size_t i = 0; i < s.listeners.size(); ++i) {
        if (s.listeners[i].first == 0) {
            continue;
        }
        Log::Listener listener = s.listeners[i].second;
        try {
            listener(message, stackTrace, type);
        } catch (...) {
            Print(s, LogType::Error, "log listener threw; line dropped for it", nullptr, 0);
        }
    }
    std::erase_if(s.listeners, [](const auto& entry) { return entry.first == 0; });
    s.dispatching = false;
}

bool OnMainThread(LogState& s) {
    std::thread::id expected{};
    const std::thread::id self = std::this_thread::get_id();
    if (s.mainThread.compare_exchange_strong(expected, self)) {
        return true;
    }
    return expected == self;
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
    LogState& s = State();
    const int id = s.nextId++;
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}

void Log::RemoveListener(int id) {
    LogState& s = State();
    for (auto& entry : s.listeners) {
        if (entry.first == id) {
            entry.first = 0;
        }
    }
    if (!s.dispatching) {
        std::erase_if(s.listeners, [](const auto& entry) { return entry.first == 0; });
    }
}

void Log::Write(LogType type, std::string message, std::string stackTrace) {
    LogState& s = State();
    Print(s, type, message, nullptr, 0);
    if (!OnMainThread(s)) {
        std::lock_guard lock(s.queueMutex);
        s.queue.push_back({type, std::move(message), std::move(stackTrace)});
        return;
    }
    Dispatch(s, message, stackTrace, type);
}

void Log::WriteAt(LogType type, const char* file, int line, std::string message) {
    LogState& s = State();
    Print(s, type, message, file, line);
    if (!OnMainThread(s)) {
        std::lock_guard lock(s.queueMutex);
        s.queue.push_back({type, std::move(message), {}});
        return;
    }
    Dispatch(s, message, {}, type);
}

void Log::Drain() {
    LogState& s = State();
    std::deque<Pending> pending;
    {
        std::lock_guard lock(s.queueMutex);
        pending.swap(s.queue);
    }
    for (const Pending& p : pending) {
        Dispatch(s, p.message, p.stackTrace, p.type);
    }
}

void Log::SetMainThread() {
    State().mainThread.store(std::this_thread::get_id());
}

bool Log::IsMainThread() {
    return OnMainThread(State());
}

void Log::SetConsoleEnabled(bool enabled) {
    State().consoleEnabled.store(enabled);
}

}  // namespace engine
