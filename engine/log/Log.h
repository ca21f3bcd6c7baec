#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace engine {

/// Severity numbers as the diagnostics layer stores them: 0 error, 1 assert, 2 warning,
/// 3 information, 4 exception.
enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Info = 3, Exception = 4 };

const char* LogTypeName(LogType type);

/// The engine log. Any thread may write. The console is the process's; listeners belong to
/// a client and are called on its main thread only: the thread its runtime is current on
/// (or, outside any runtime, the thread that added them). A line written on a client's main
/// thread reaches that client's listeners at once; a line written on a thread of no client
/// (an I/O thread, the web worker) is queued for every live client that listens, and
/// Drain(), which the frame loop calls once a frame, hands it over. A line written by a
/// listener while it is being called goes to the console but not back to the listeners of
/// its thread, so a listener that logs cannot recurse.
class Log {
public:
    using Listener = std::function<void(const std::string& message, const std::string& stackTrace,
                                        LogType type)>;

    /// Adds a listener to the running client (or, outside any runtime, to this thread's own
    /// listeners, which hear every client run on this thread). Returns an id for
    /// RemoveListener, unique in the process; never 0. Main thread.
    static int AddListener(Listener listener);
    static void RemoveListener(int id);

    static void Write(LogType type, std::string message, std::string stackTrace = {});
    /// As Write, keeping the source position for the console in debug builds.
    static void WriteAt(LogType type, const char* file, int line, std::string message);

    template <typename... Args>
    static void Info(fmt::format_string<Args...> format, Args&&... args) {
        Write(LogType::Info, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    static void Warning(fmt::format_string<Args...> format, Args&&... args) {
        Write(LogType::Warning, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    static void Error(fmt::format_string<Args...> format, Args&&... args) {
        Write(LogType::Error, fmt::format(format, std::forward<Args>(args)...));
    }

    /// Delivers the lines queued by other threads to this thread's listeners. Main thread.
    static void Drain();
    /// Makes the calling thread, outside any runtime, a client's main thread (a tool's):
    /// its lines go to its own listeners only, never to other clients.
    static void SetMainThread();
    /// Whether this thread is a client's main thread: a runtime is current on it, or it has
    /// listeners of its own, or SetMainThread made it one.
    static bool IsMainThread();

    /// Console output on or off, for the whole process; listeners always receive every line.
    static void SetConsoleEnabled(bool enabled);
};

}  // namespace engine

/// Precondition helpers: log the line and return the harmless value. The source position
/// reaches the console in debug builds; the message text is exactly what is given.
#define ENGINE_FAIL_IF(cond, fallback, ...)                                      \
    do {                                                                         \
        if (cond) {                                                              \
            ::engine::Log::WriteAt(::engine::LogType::Error, __FILE__, __LINE__, \
                                   ::fmt::format(__VA_ARGS__));                  \
            return fallback;                                                     \
        }                                                                        \
    } while (0)

#define ENGINE_WARN_IF(cond, fallback, ...)                                        \
    do {                                                                           \
        if (cond) {                                                                \
            ::engine::Log::WriteAt(::engine::LogType::Warning, __FILE__, __LINE__, \
                                   ::fmt::format(__VA_ARGS__));                    \
            return fallback;                                                       \
        }                                                                          \
    } while (0)
