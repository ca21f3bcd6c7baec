/*
 * Turns a request's outcome into a readable message, or std::nullopt when there is nothing to
 * report.
 */
#include "bundles/RequestErrors.h"

#include <fmt/format.h>

#include "engine/web/BundleRequests.h"
#include "engine/web/WebRequest.h"

std::optional<std::string> RequestErrors::GetWebRequestError(const engine::WebRequest& request) {
    if (request.error().empty()) {
        // Without an error text the status code decides, and 200 alone passes: a 404 gives a
        // message with the code, and so does a 204.
        if (request.responseCode() == 200) {
            return std::nullopt;
        }
        return fmt::format("Url({}) request failed, response code: {}", request.url(),
                           request.responseCode());
    }
    return fmt::format("Url({}) request failed, response code: {}, {}", request.url(),
                       request.responseCode(), request.error());
}

std::optional<std::string> RequestErrors::GetLegacyRequestError(const engine::WWW& www) {
    if (www.error().empty()) {
        return std::nullopt;
    }
    return fmt::format("Url({}) request(www) failed: {}", www.url(), www.error());
}
