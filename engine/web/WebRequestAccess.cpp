/*
 * Turns a URL or a file path into a worker job and a client-side state, starts the pair on the
 * current client's registry and returns the handle. The job takes what the worker needs, the state
 * keeps the callbacks.
 */
#include "engine/web/WebRequestAccess.h"

#include "engine/web/LocalFiles.h"
#include "engine/web/WebRegistry.h"

namespace engine {
namespace {

std::shared_ptr<WebRequestState> NewState(std::string url, WebRequestOptions& options) {
    auto state = std::make_shared<WebRequestState>();
    state->url = std::move(url);
    state->onData = std::move(options.onData);
    state->onContentLength = std::move(options.onContentLength);
    return state;
}

}  // namespace

std::shared_ptr<WebRequest> WebRequestAccess::Send(std::string url, WebRequestOptions options,
                                                   WebWorkerHooks hooks,
                                                   std::function<void()> onFinished) {
    WebJob job;
    job.url = url;
    job.localPath = LocalPathOfUrl(url);
    job.method = std::move(options.method);
    job.headers = std::move(options.headers);
    job.body = std::move(options.body);
    job.limits = options.limits;
    // Read before NewState moves onData out of the options; afterwards the test would no longer
    // tell whether the caller wants the body in pieces.
    job.streaming = static_cast<bool>(options.onData);
    job.hooks = std::move(hooks);
    auto state = NewState(std::move(url), options);
    state->onFinished = std::move(onFinished);
    WebRegistry::Current().Start(std::move(job), state);
    return Wrap(std::move(state));
}

std::shared_ptr<WebRequest> WebRequestAccess::ReadFile(std::string path, WebWorkerHooks hooks,
                                                       std::function<void()> onFinished) {
    WebJob job;
    job.url = path;
    // A file URL is turned into its path and other text is taken as the path itself, so localPath
    // is always set here.
    job.localPath = LocalPathOfUrl(path).value_or(path);
    job.hooks = std::move(hooks);
    WebRequestOptions none;
    auto state = NewState(std::move(path), none);
    state->onFinished = std::move(onFinished);
    WebRegistry::Current().Start(std::move(job), state);
    return Wrap(std::move(state));
}

}  // namespace engine
