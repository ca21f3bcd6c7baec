/*
 * Builds one message from a request's URL, status and error text, or returns nullopt when there is
 * nothing to report; both functions only read the request.
 */
#include "engine/web/RequestErrors.h"

#include <fmt/format.h>

#include "engine/web/WWW.h"
#include "engine/web/WebRequest.h"

namespace engine {

std::optional<std::string> RequestErrors::GetWebRequestError(const WebRequest& request) {
    if (request.error().empty()) {
        // Only 200 passes here, so a 204 with empty error text still yields "response code: 204".
        if (request.responseCode() == 200) {
            return std::nullopt;
        }
        return fmt::format("Url({}) request failed, response code: {}", request.url(),
                           request.responseCode());
    }
    return fmt::format("Url({}) request failed, response code: {}, {}", request.url(),
                       request.responseCode(), request.error());
}

std::optional<std::string> RequestErrors::GetLegacyRequestError(const WWW& www) {
    if (www.error().empty()) {
        return std::nullopt;
    }
    return fmt::format("Url({}) request(www) failed: {}", www.url(), www.error());
}

}  // namespace engine
