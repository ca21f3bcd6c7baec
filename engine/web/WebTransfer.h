#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "engine/web/WebJob.h"

namespace engine {

/// One curl transfer on the worker thread. Everything here belongs to that thread.
struct WebTransfer {
    WebJob job;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    WebHeaders headers;
    std::string reason;
    std::vector<uint8_t> body;
    std::vector<uint8_t> pending;  // streamed bytes not yet posted
    uint64_t downloaded = 0;
    uint64_t postedDownloaded = 0;
    long headCode = 0;
    int64_t headLength = -1;
    bool headKnown = false;
    bool headPosted = false;
    /// When the last byte of the head or body came (or the transfer started).
    std::chrono::steady_clock::time_point lastByte;
    /// Why the worker ended it, when curl did not.
    bool tooLarge = false;
    bool stalled = false;

    explicit WebTransfer(WebJob job);
    WebTransfer(const WebTransfer&) = delete;
    WebTransfer& operator=(const WebTransfer&) = delete;
    ~WebTransfer();

    /// Makes the easy handle and sets it up for the job; false when curl cannot.
    bool Configure();
    /// Reads the status and length from curl once the head is in.
    void CaptureHead();
    /// When the stall limit ends the transfer; time_point::max() without one.
    std::chrono::steady_clock::time_point StallDeadline() const;
    /// What the transfer came to, its body moved out; result is curl's own.
    WebOutcome TakeOutcome(CURLcode result);

private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* user) noexcept;
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept;
    void AddHeaderLine(std::string_view raw);
};

}  // namespace engine
