/*
 * Turns a JSON settings text into the method, headers and body of a POST request. Form, Multipart
 * and Raw share one path: parse the text, build the body, set a default Content-Type, then let
 * ApplySettings lay the caller's headers over it. The order matters because SetHeader replaces a
 * header of the same name, so the last one set wins. Bad settings are reported through the error
 * member, and the other parts may be half filled by then, so a caller has to look at error first.
 */
#include "net/HttpSettings.h"

#include <algorithm>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/AsciiText.h"

namespace GameNet {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";
constexpr std::string_view kRawType = "application/octet-stream";

// Compact text on one line, with non-ASCII characters left as they are. The replace handler puts
// U+FFFD where the text is not valid UTF-8; the default handler would throw instead.
std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A header name is a token: no separators, no controls.
bool IsHeaderName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Leaves the printable ASCII characters without the space. The cast to unsigned puts bytes
        // from 128 up above the range even where char is signed.
        return u > 32 && u < 127 &&
               std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
    });
}

/// Reads jsonData as an object; the error text when it is not one.
std::optional<std::string> ParseObject(std::string_view op, std::string_view jsonData, Json& out) {
    try {
        out = Json::parse(jsonData);
    } catch (const Json::exception& e) {
        return fmt::format("{}: jsonData is not a JSON object: {}", op, e.what());
    }
    // Text such as [] or null parses without an exception, so the type needs its own check. Empty
    // text already fails in the parser, while {} is accepted and leaves the defaults in force.
    if (!out.is_object()) {
        return fmt::format("{}: jsonData is not a JSON object: it is {}", op, out.type_name());
    }
    return std::nullopt;
}

/// "contentType", then "headers" in their order, onto parts.
void ApplySettings(std::string_view op, const Json& settings, HttpRequestParts& parts) {
    // Runs before "headers", so a Content-Type given there beats this one. With contentType
    // "text/plain" and a header "content-type" of "text/xml", the request carries Content-Type:
    // text/xml.
    if (const auto it = settings.find("contentType"); it != settings.end()) {
        if (!it->is_string() || HasLineBreak(it->get_ref<const std::string&>())) {
            parts.error = fmt::format("{}: jsonData member \"contentType\" is not a text", op);
            return;
        }
        HttpSettings::SetHeader(parts.headers, "Content-Type", it->get<std::string>());
    }
    if (const auto it = settings.find("headers"); it != settings.end()) {
        if (!it->is_object()) {
            parts.error = fmt::format("{}: jsonData member \"headers\" is not a JSON object", op);
            return;
        }
        for (const auto& [name, value] : it->items()) {
            // A value that is not a text goes as no value: the header is sent empty.
            std::string text = value.is_string() ? value.get<std::string>() : std::string();
            // A line break would let a value smuggle in headers of its own.
            if (!IsHeaderName(name) || HasLineBreak(text)) {
                parts.error = fmt::format("{}: jsonData header \"{}\" cannot be sent", op, name);
                return;
            }
            HttpSettings::SetHeader(parts.headers, name, std::move(text));
        }
    }
}

// One generator per thread: clients on two threads never share one.
std::string NewBoundary() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kDigits[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Both bounds are inclusive and sizeof counts the terminating zero: 62 characters give a size
    // of 63, so the last index is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof(kDigits) - 2);
    // The 7 characters here and 32 random ones make 39, within the 70 that the multipart format
    // allows for a boundary.
    std::string boundary = "veldor-";
    for (int i = 0; i < 32; ++i) {
        boundary += kDigits[pick(random)];
    }
    return boundary;
}

void Append(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

HttpRequestParts HttpSettings::Form(std::string_view jsonData) {
    constexpr std::string_view op = "Post";
    HttpRequestParts parts;
    parts.method = "POST";
    Json settings;
    // The assignment stores the result and tests it in one go: an empty optional means the
    // settings parsed.
    if ((parts.error = ParseObject(op, jsonData, settings))) {
        return parts;
    }
    std::string form;
    if (const auto fields = settings.find("fields"); fields != settings.end()) {
        if (!fields->is_object()) {
            parts.error = fmt::format("{}: jsonData member \"fields\" is not a JSON object", op);
            return parts;
        }
        for (const auto& [key, value] : fields->items()) {
            std::string text;
            // Texts are taken as they are, while numbers and booleans use their JSON spelling,
            // such as 3 or true. Null, arrays and objects have no form value and end the request
            // with an error.
            if (value.is_string()) {
                text = value.get<std::string>();
            } else if (value.is_number() || value.is_boolean()) {
                text = Dump(value);
            } else {
                parts.error = fmt::format("Post AddField Invalid Argument: key = {}, value = {}",
                                          key, Dump(value));
                return parts;
            }
            if (!form.empty()) {
                form += '&';
            }
            // Key and text are encoded separately, so the only bare = and & are the separators.
            // {"a b":"x&y","n":3} gives a+b=x%26y&n=3. Even an empty key with an empty text adds
            // "=", which keeps the test for a leading & right.
            form += UrlEncode(key) + "=" + UrlEncode(text);
        }
    }
    Append(parts.body, form);
    SetHeader(parts.headers, "Content-Type", std::string(kFormType));
    ApplySettings(op, settings, parts);
    return parts;
}

HttpRequestParts HttpSettings::Multipart(std::string_view jsonData, std::vector<uint8_t> bodyData) {
    constexpr std::string_view op = "PostMultipartFormData";
    HttpRequestParts parts;
    parts.method = "POST";
    Json settings;
    if ((parts.error = ParseObject(op, jsonData, settings))) {
        return parts;
    }
    std::string boundary = NewBoundary();
    // The boundary must not occur in the data, or the section would end early.
    while (std::search(bodyData.begin(), bodyData.end(), boundary.begin(), boundary.end()) !=
           bodyData.end()) {
        boundary = NewBoundary();
    }
    // The blank line ends the section's headers. The line break before the closing boundary
    // belongs to the boundary and not to the data, so bodyData arrives byte for byte.
    Append(parts.body, fmt::format("--{}\r\nContent-Disposition: form-data\r\n"
                                   "Content-Type: application/octet-stream\r\n\r\n",
                                   boundary));
    parts.body.insert(parts.body.end(), bodyData.begin(), bodyData.end());
    Append(parts.body, fmt::format("\r\n--{}--\r\n", boundary));
    SetHeader(parts.headers, "Content-Type", "multipart/form-data; boundary=" + boundary);
    ApplySettings(op, settings, parts);
    return parts;
}

HttpRequestParts HttpSettings::Raw(std::string_view jsonData, std::vector<uint8_t> bodyData) {
    constexpr std::string_view op = "PostRawData";
    HttpRequestParts parts;
    parts.method = "POST";
    Json settings;
    if ((parts.error = ParseObject(op, jsonData, settings))) {
        return parts;
    }
    parts.body = std::move(bodyData);
    SetHeader(parts.headers, "Content-Type", std::string(kRawType));
    ApplySettings(op, settings, parts);
    return parts;
}

void HttpSettings::SetHeader(std::vector<std::pair<std::string, std::string>>& headers,
                             std::string name, std::string value) {
    const auto same = [&](const std::pair<std::string, std::string>& header) {
        return engine::AsciiText::EqualsIgnoreCase(header.first, name);
    };
    // A replaced header keeps its place in the list and the spelling of its first name; only the
    // value changes.
    if (const auto it = std::find_if(headers.begin(), headers.end(), same); it != headers.end()) {
        it->second = std::move(value);
        return;
    }
    headers.emplace_back(std::move(name), std::move(value));
}

std::string HttpSettings::UrlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '*') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            // A plus sign becomes %2B, so it cannot be mistaken for an encoded space. Text beyond
            // ASCII is encoded byte by byte: é in UTF-8 gives %C3%A9.
            out += fmt::format("%{:02X}", u);
        }
    }
    return out;
}

}  // namespace GameNet
