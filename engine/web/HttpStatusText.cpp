/*
 * Turns an HTTP status code and the server's phrase into an error text, empty for success. The
 * server's phrase wins, then a built-in one for common codes, then the bare number.
 */
#include "engine/web/HttpStatusText.h"

#include <fmt/format.h>

namespace engine {
namespace {

const char* StandardReason(long code) {
    switch (code) {
        case 204:
            return "No Content";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 410:
            return "Gone";
        case 416:
            return "Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        // Empty, not null, because the caller makes a std::string of it.
        default:
            return "";
    }
}

}  // namespace

std::string HttpStatusError(long code, const std::string& reason) {
    if (code >= 200 && code < 300) {
        return {};
    }
    // Zero is no HTTP status, so it is worded as a missing reply.
    if (code == 0) {
        return "no answer";
    }
    const std::string phrase = reason.empty() ? StandardReason(code) : reason;
    // 404 without a phrase gives "404 Not Found"; 418 gives "418 HTTP error".
    return phrase.empty() ? fmt::format("{} HTTP error", code) : fmt::format("{} {}", code, phrase);
}

}  // namespace engine
