#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "engine/archive/BundleFile.h"
#include "engine/web/WebLimits.h"

namespace engine {

class WebInbox;

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

/// What the worker learnt about one request. Filled on the worker thread, read on the main
/// thread once it has crossed the queue.
struct WebOutcome {
    long responseCode = 0;
    std::string reason;  ///< the status line's reason phrase, when the server sent one
    std::string error;
    WebHeaders headers;
    int64_t contentLength = -1;
    uint64_t downloaded = 0;
    std::vector<uint8_t> body;
    std::string warning;  ///< logged on the main thread; the request itself still succeeded
    /// Bundle reads: the body read as a bundle off the main thread (the bytes then live in
    /// it), or why it is not one.
    std::optional<BundleFile> bundle;
    std::string bundleError;
};

/// Steps a request adds on the worker thread. They run there, so they may only use what
/// they captured by value.
struct WebWorkerHooks {
    /// Before any transfer; answering true means it filled the outcome itself (a cache hit)
    /// and the URL is never fetched. finish does not run then.
    std::function<bool(WebOutcome&)> answer;
    /// After the transfer, before the outcome leaves the worker.
    std::function<void(WebOutcome&)> finish;
    /// Local files: reads the file instead of the plain read (the bundle reads fill the
    /// bundle's own buffer).
    std::function<WebOutcome(const std::string& path)> readFile;
};

/// A request as the worker sees it: plain values only.
struct WebJob {
    /// Unique in the process: the worker is shared by every client.
    uint64_t id = 0;
    /// Where the job's events go: the inbox of the client that started it.
    std::shared_ptr<WebInbox> inbox;
    std::string url;
    /// The file to read instead of fetching url (file:// and the built-in data folder forms).
    std::optional<std::string> localPath;
    std::string method = "GET";
    WebHeaders headers;
    std::vector<uint8_t> body;
    WebLimits limits;
    /// The body goes to the main thread piece by piece instead of being kept.
    bool streaming = false;
    WebWorkerHooks hooks;
};

/// One message from the worker to the main thread.
struct WebEvent {
    enum class Kind { Head, Progress, Done };
    Kind kind = Kind::Progress;
    uint64_t id = 0;
    /// Head: code, reason, headers, length. Progress: downloaded. Done: everything.
    WebOutcome outcome;
    /// Progress of a streaming request: the bytes that arrived since the last event.
    std::vector<uint8_t> chunk;
};

/// One message from the main thread to the worker.
struct WebStartCommand {
    WebJob job;
};
struct WebAbortCommand {
    uint64_t id;
};
using WebCommand = std::variant<WebStartCommand, WebAbortCommand>;

/// Runs a worker hook; one that throws fails its request instead of the thread it runs on.
/// True when the hook answered (or failed, which answers too).
template <class F>
bool RunWorkerHook(WebOutcome& outcome, F&& hook) {
    try {
        return hook();
    } catch (const std::exception& e) {
        outcome = {};
        outcome.error = fmt::format("request failed: {}", e.what());
    } catch (...) {
        outcome = {};
        outcome.error = "request failed";
    }
    return true;
}

}  // namespace engine
