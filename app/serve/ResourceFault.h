#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

/// How a fault rule's pattern is compared with a request path (the path as requested,
/// percent-decoded, with its leading "/" and without the query).
enum class PathMatch { Exact, Prefix, Suffix };

/// What the resource server does instead of, or on top of, its normal answer to a request
/// that a fault rule matches. The steps run in this order: wait `delay`; stall if `stall`;
/// answer with `zeros`, or with `status` and `body` when either is set, else with the normal
/// answer; send at most `cutAfter` bytes of the body and close the connection, or at most
/// `stallAfter` bytes and then nothing more until the server stops.
struct ResourceFault {
    /// Answer with this code and `body` (empty unless set) instead of the file. 0: keep the
    /// normal answer's code.
    int status = 0;
    /// Sent instead of the file, whole (ranges do not apply to it); status 200 unless
    /// `status` is set.
    std::optional<std::string> body;
    /// Wait this long before answering. Stop() cuts the wait short.
    std::chrono::milliseconds delay{0};
    /// Send only this many bytes of the body, then close the connection; the headers still
    /// announce the whole length. Negative: send it all. At or past the length: no cut.
    int64_t cutAfter = -1;
    /// Hold the request without answering until the server stops; then the connection is
    /// closed after the status line and headers, with no body byte sent.
    bool stall = false;
    /// Answer (status 200 unless `status` is set) with this many zero bytes, made as they
    /// are sent, so a huge answer costs the server nothing. Negative: not this fault.
    int64_t zeros = -1;
    /// The zeros go chunked, with no length announced; otherwise Content-Length gives it.
    bool chunked = false;
    /// Send only this many bytes of the body, then nothing more, with the connection left
    /// open, until the server stops. Negative: send it all.
    int64_t stallAfter = -1;
    /// Removed after the first request it matches; otherwise it stays until removed.
    bool once = false;

    static ResourceFault Status(int code) {
        ResourceFault fault;
        fault.status = code;
        return fault;
    }
    static ResourceFault Body(std::string text, int code = 0) {
        ResourceFault fault;
        fault.status = code;
        fault.body = std::move(text);
        return fault;
    }
    static ResourceFault Delay(std::chrono::milliseconds wait) {
        ResourceFault fault;
        fault.delay = wait;
        return fault;
    }
    static ResourceFault CutAfter(int64_t bytes) {
        ResourceFault fault;
        fault.cutAfter = bytes;
        return fault;
    }
    static ResourceFault Stall() {
        ResourceFault fault;
        fault.stall = true;
        return fault;
    }
    static ResourceFault Zeros(int64_t bytes, bool chunked = false) {
        ResourceFault fault;
        fault.zeros = bytes;
        fault.chunked = chunked;
        return fault;
    }
    static ResourceFault StallAfter(int64_t bytes) {
        ResourceFault fault;
        fault.stallAfter = bytes;
        return fault;
    }
    /// This fault, one-shot.
    ResourceFault Once() const {
        ResourceFault copy = *this;
        copy.once = true;
        return copy;
    }

    /// Short text for log lines: "status 503", "body 12", "delay 200ms", "cut 10", "stall",
    /// "zeros 2147483648", "chunked zeros 100", "stall after 10".
    std::string Describe() const;
};
