#include "engine/web/WebRequest.h"

#include <algorithm>

#include "engine/web/WebWorkerPrivate.h"

namespace engine {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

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
    job.timeoutSeconds = options.timeoutSeconds;
    job.streaming = static_cast<bool>(options.onData);
    job.hooks = std::move(hooks);
    auto state = NewState(std::move(url), options);
    state->onFinished = std::move(onFinished);
    WebWorkerImpl::Get().Start(std::move(job), state);
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(state)));
}

std::shared_ptr<WebRequest> WebRequestAccess::ReadFile(std::string path, WebWorkerHooks hooks,
                                                       std::function<void()> onFinished) {
    WebJob job;
    job.url = path;
    job.localPath = LocalPathOfUrl(path).value_or(path);
    job.hooks = std::move(hooks);
    WebRequestOptions none;
    auto state = NewState(std::move(path), none);
    state->onFinished = std::move(onFinished);
    WebWorkerImpl::Get().Start(std::move(job), state);
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(state)));
}

std::shared_ptr<WebRequest> WebRequest::Send(std::string url, WebRequestOptions options) {
    return WebRequestAccess::Send(std::move(url), std::move(options), {}, {});
}

WebRequest::WebRequest(std::shared_ptr<WebRequestState> state) : m_state(std::move(state)) {}

WebRequest::~WebRequest() {
    Abort();
}

const std::string& WebRequest::url() const {
    return m_state->url;
}

bool WebRequest::isDone() const {
    return m_state->done;
}

float WebRequest::progress() const {
    if (m_state->done) {
        return 1.0f;
    }
    if (m_state->contentLength <= 0) {
        return 0.0f;
    }
    const double part =
        static_cast<double>(m_state->downloaded) / static_cast<double>(m_state->contentLength);
    return static_cast<float>(std::min(part, 1.0));
}

long WebRequest::responseCode() const {
    return m_state->responseCode;
}

const std::string& WebRequest::error() const {
    return m_state->error;
}

const std::vector<uint8_t>& WebRequest::bytes() const {
    return m_state->bytes;
}

std::string WebRequest::text() const {
    return std::string(m_state->bytes.begin(), m_state->bytes.end());
}

uint64_t WebRequest::downloadedBytes() const {
    return m_state->downloaded;
}

int64_t WebRequest::contentLength() const {
    return m_state->contentLength;
}

const std::vector<std::pair<std::string, std::string>>& WebRequest::responseHeaders() const {
    return m_state->headers;
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    for (const auto& [key, value] : m_state->headers) {
        if (EqualsNoCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

void WebRequest::Abort() {
    WebWorkerImpl::Get().Abort(*m_state);
}

void WebWorker::Poll() {
    WebWorkerImpl::Get().Poll();
}

size_t WebWorker::activeCount() {
    return WebWorkerImpl::Get().activeCount();
}

void WebWorker::Shutdown() {
    WebWorkerImpl::Get().Shutdown();
}

}  // namespace engine
