#pragma once

#include <optional>
#include <string>

namespace engine {

class WebRequest;
class WWW;

/// The error texts of finished requests, shared by every caller that reports them (the
/// HTTP helper's GetWebRequestError and GetLegacyRequestError, the bundle fetches).
class RequestErrors {
public:
    RequestErrors() = delete;

    /// std::nullopt for a clean 200 answer; otherwise
    /// "Url({0}) request failed, response code: {1}" and, with a transport error, ", {2}".
    static std::optional<std::string> GetWebRequestError(const WebRequest& request);
    /// std::nullopt without an error, otherwise "Url({0}) request(www) failed: {1}".
    static std::optional<std::string> GetLegacyRequestError(const WWW& www);
};

}  // namespace engine
