#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/web/WebJob.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebRequestState.h"

namespace engine {

/// Internal entry points for the bundle requests, which add worker hooks and a completion
/// step to a plain request.
struct WebRequestAccess {
    static std::shared_ptr<WebRequest> Send(std::string url, WebRequestOptions options,
                                            WebWorkerHooks hooks, std::function<void()> onFinished);
    /// Reads a file by its path in the worker (the file URL forms are understood too); the
    /// finish hook runs on the reading thread.
    static std::shared_ptr<WebRequest> ReadFile(std::string path, WebWorkerHooks hooks,
                                                std::function<void()> onFinished);
    /// Main thread; what the bundle requests read and take from a finished request.
    static WebRequestState& State(WebRequest& request) { return *request.m_state; }
    /// Wraps a state in the caller's handle.
    static std::shared_ptr<WebRequest> Wrap(std::shared_ptr<WebRequestState> state) {
        return std::shared_ptr<WebRequest>(new WebRequest(std::move(state)));
    }
};

}  // namespace engine
