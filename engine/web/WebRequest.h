#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/web/WebLimits.h"

namespace engine {

struct WebRequestState;

struct WebRequestOptions {
    std::string method = "GET";                                ///< GET, POST, PUT, HEAD, DELETE
    std::vector<std::pair<std::string, std::string>> headers;  ///< sent in this order
    std::vector<uint8_t> body;
    WebLimits limits;
    /// Called on the main thread, during WebWorker::Poll, with each piece of the body as it
    /// arrives; the body is then not kept in bytes(). Answering false aborts the transfer.
    std::function<bool(const uint8_t* data, size_t size)> onData;
    /// Called on the main thread, during WebWorker::Poll, once the response's head is in
    /// (before any onData), with its length (-1 when it is not given). Not called when no
    /// answer came.
    std::function<void(int64_t contentLength)> onContentLength;
};

/// One request run by the web worker. URLs: http:// and https://, file:// and the built-in
/// data folder's URL forms (jar:file://PATH!/assets/NAME reads PATH/NAME). Created, polled
/// and read on its client's main thread only (the client whose runtime was current when it
/// was sent); its state changes only inside that client's WebWorker::Poll, so what a caller
/// reads stays the same for the rest of the frame.
class WebRequest {
public:
    static std::shared_ptr<WebRequest> Send(std::string url, WebRequestOptions options = {});
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string& url() const;
    bool isDone() const;
    /// Download progress 0..1; 0 while the length is unknown, 1 once done.
    float progress() const;
    /// The HTTP status; 200 for a file that was read, 404 for a missing one; 0 before an
    /// answer and when no answer came (refused connection, time-out before the head).
    long responseCode() const;
    /// The transport's error text (time-out, refused connection, unreadable file, abort),
    /// and "file not found: PATH" for a missing file; empty when the transfer itself worked,
    /// whatever the HTTP status.
    const std::string& error() const;
    const std::vector<uint8_t>& bytes() const;
    std::string text() const;
    uint64_t downloadedBytes() const;
    int64_t contentLength() const;  ///< -1 while unknown
    const std::vector<std::pair<std::string, std::string>>& responseHeaders() const;
    /// First header of that name, compared without regard to ASCII letter case.
    std::optional<std::string> GetResponseHeader(std::string_view name) const;

    /// Stops the transfer and frees its resources; no callback runs after it returns. The
    /// request then reads as done with the error "aborted". Destroying it does the same.
    /// Does nothing once the request is done.
    void Abort();

private:
    friend struct WebRequestAccess;
    explicit WebRequest(std::shared_ptr<WebRequestState> state);
    std::shared_ptr<WebRequestState> m_state;
};

}  // namespace engine
