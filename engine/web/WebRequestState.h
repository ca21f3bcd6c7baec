#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/archive/BundleFile.h"
#include "engine/loop/IoInFlight.h"
#include "engine/web/WebJob.h"

namespace engine {

class WebRegistry;

/// The client's side of one request: what callers read, and their callbacks. Its client's
/// thread only.
struct WebRequestState {
    uint64_t id = 0;
    /// The client's registry that runs it; valid while the request is not done (a
    /// registry that goes marks its requests done first).
    WebRegistry* owner = nullptr;
    std::string url;
    std::function<bool(const uint8_t* data, size_t size)> onData;
    std::function<void(int64_t contentLength)> onContentLength;
    /// Internal: runs in Poll right after the request became done from a worker answer;
    /// never after an abort.
    std::function<void()> onFinished;

    /// Read by the file readers, not the network thread.
    bool local = false;
    /// Set only by the registry, in Poll, Abort and Shutdown.
    bool done = false;
    bool headSeen = false;
    long responseCode = 0;
    std::string reason;
    std::string error;
    std::vector<uint8_t> bytes;
    WebHeaders headers;
    uint64_t downloaded = 0;
    int64_t contentLength = -1;
    std::optional<BundleFile> bundle;
    std::string bundleError;
    /// Counts the request as the client's I/O in flight until it is done.
    IoInFlight::Token inFlight;
};

}  // namespace engine
