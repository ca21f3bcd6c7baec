#include "engine/web/WebTransfer.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace engine {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

WebTransfer::WebTransfer(WebJob job)
    : job(std::move(job)), lastByte(std::chrono::steady_clock::now()) {}

WebTransfer::~WebTransfer() {
    if (easy != nullptr) {
        curl_easy_cleanup(easy);
    }
    curl_slist_free_all(requestHeaders);
}

bool WebTransfer::Configure() {
    easy = curl_easy_init();
    if (easy == nullptr) {
        return false;
    }
    CURL* h = easy;
    curl_easy_setopt(h, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(h, CURLOPT_PRIVATE, this);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Local files are read by the worker itself, never through curl.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Loopback never goes through a proxy the environment may name.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    const WebLimits& limits = job.limits;
    if (limits.timeoutSeconds > 0.0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                         std::max(1L, std::lround(std::ceil(limits.timeoutSeconds * 1000.0))));
    }
    if (limits.maxBytes > 0) {
        // An announced length past the cap fails before any of the body is taken.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    }

    const std::string& method = job.method;
    const bool sendsBody = method != "GET" && method != "HEAD";
    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (sendsBody && (method == "POST" || !job.body.empty())) {
        // The body stays in the job for the whole transfer, so curl need not copy it.
        static const char kEmpty[] = "";
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
        curl_easy_setopt(
            h, CURLOPT_POSTFIELDS,
            job.body.empty() ? kEmpty : reinterpret_cast<const char*>(job.body.data()));
    }
    for (const auto& [name, value] : job.headers) {
        // "Name;" is curl's way of sending a header with an empty value.
        const std::string line =
            value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value);
        requestHeaders = curl_slist_append(requestHeaders, line.c_str());
    }
    if (sendsBody) {
        // No round trip waiting for "100 Continue" before a large body.
        requestHeaders = curl_slist_append(requestHeaders, "Expect:");
    }
    if (requestHeaders != nullptr) {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, requestHeaders);
    }
    return true;
}

void WebTransfer::CaptureHead() {
    if (headKnown) {
        return;
    }
    headKnown = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &headCode);
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
        headLength = length;
    }
}

// curl calls back from C: nothing may throw through it, and a short count fails the
// transfer (out of memory is then its error).
size_t WebTransfer::OnWrite(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<WebTransfer*>(user);
    const size_t total = size * count;
    try {
        t->CaptureHead();
        t->lastByte = std::chrono::steady_clock::now();
        const uint64_t cap = t->job.limits.maxBytes;
        if (cap > 0 && t->downloaded + total > cap) {
            // Chunked answers and lying lengths: stop as soon as the body passes the cap.
            t->tooLarge = true;
            return 0;
        }
        auto& target = t->job.streaming ? t->pending : t->body;
        target.insert(target.end(), data, data + total);
    } catch (...) {
        return 0;
    }
    t->downloaded += total;
    return total;
}

size_t WebTransfer::OnHeader(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<WebTransfer*>(user);
    t->lastByte = std::chrono::steady_clock::now();
    try {
        t->AddHeaderLine(std::string_view(data, size * count));
    } catch (...) {
        return 0;
    }
    return size * count;
}

// Every response in a redirect chain starts with its status line; only the last counts.
void WebTransfer::AddHeaderLine(std::string_view raw) {
    const std::string_view line = Trim(raw);
    if (line.substr(0, 5) == "HTTP/") {
        headers.clear();
        reason.clear();
        // "HTTP/1.1 404 Not Found": the phrase follows the second space.
        const size_t codeStart = line.find(' ');
        if (codeStart != std::string_view::npos) {
            const size_t phraseStart = line.find(' ', codeStart + 1);
            if (phraseStart != std::string_view::npos) {
                reason = std::string(Trim(line.substr(phraseStart + 1)));
            }
        }
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                             std::string(Trim(line.substr(colon + 1))));
    }
}

WebOutcome WebTransfer::TakeOutcome(CURLcode result) {
    WebOutcome outcome;
    outcome.responseCode = headKnown ? headCode : 0;
    outcome.reason = reason;
    outcome.headers = std::move(headers);
    outcome.contentLength = headLength;
    outcome.downloaded = downloaded;
    outcome.body = std::move(body);
    if (tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        outcome.error = fmt::format("the answer is larger than {} bytes", job.limits.maxBytes);
    } else if (stalled) {
        outcome.error = fmt::format("no data received for {:g} seconds", job.limits.stallSeconds);
    } else if (result != CURLE_OK) {
        outcome.error = errorBuffer[0] != '\0' ? std::string(errorBuffer)
                                               : std::string(curl_easy_strerror(result));
    }
    return outcome;
}

std::chrono::steady_clock::time_point WebTransfer::StallDeadline() const {
    if (job.limits.stallSeconds <= 0.0) {
        return std::chrono::steady_clock::time_point::max();
    }
    return lastByte + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(job.limits.stallSeconds));
}

}  // namespace engine
