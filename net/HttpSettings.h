#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace GameNet {

/// A request as the HTTP helper sends it, or why it cannot be sent.
struct HttpRequestParts {
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;  ///< in the order they are set
    std::vector<uint8_t> body;
    std::optional<std::string> error;  ///< the settings could not be used: nothing is sent
};

/// Builds request bodies and headers from the scripts' settings (jsonData, a JSON object
/// with the optional members "fields", "contentType" and "headers", read in their order).
class HttpSettings {
public:
    HttpSettings() = delete;

    /// POST with a form body from "fields".
    static HttpRequestParts Form(std::string_view jsonData);
    /// POST with multipart form data: one unnamed section holding bodyData.
    static HttpRequestParts Multipart(std::string_view jsonData, std::vector<uint8_t> bodyData);
    /// POST with bodyData as the body.
    static HttpRequestParts Raw(std::string_view jsonData, std::vector<uint8_t> bodyData);

    /// Sets a header, replacing an earlier one of the same name (ASCII case ignored).
    static void SetHeader(std::vector<std::pair<std::string, std::string>>& headers,
                          std::string name, std::string value);
    /// application/x-www-form-urlencoded: letters, digits and "-._*" stay, a space is "+",
    /// every other byte is %XX.
    static std::string UrlEncode(std::string_view text);
};

}  // namespace GameNet
