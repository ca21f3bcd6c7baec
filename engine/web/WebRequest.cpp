/*
 * The caller's handle on a request: its getters read the shared state that the registry fills in,
 * and nothing here waits or locks. The handle keeps that state alive, while the registry only
 * points to it weakly, so letting go of the last handle aborts the transfer.
 */
#include "engine/web/WebRequest.h"

#include <algorithm>

#include "engine/web/WebRegistry.h"
#include "engine/web/WebRequestAccess.h"

namespace engine {
namespace {

// Folds only A to Z, whatever the locale. The sizes are compared first because std::equal reads as
// many characters of b as a has.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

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

// With 300 of 1200 bytes in, this gives 0.25. An unknown length (-1) or a zero one gives 0 until
// the request is done, and the cap holds the result at 1 if more arrives than was announced.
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

// Copies the bytes as they are, with no decoding; zero bytes stay in the string.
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
    // done is tested first because owner may point to a registry that is gone once the request is
    // done.
    if (!m_state->done && m_state->owner != nullptr) {
        m_state->owner->Abort(*m_state);
    }
}

}  // namespace engine
