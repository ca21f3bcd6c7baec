/*
 * Builds what an upload to the object store needs: a signature over a text, a file's SHA-1 digest
 * and a complete multipart form body held in memory. The three public functions share no state and
 * do not call one another, so they can be used in any order. Those that can fail leave through
 * UploadFail, which passes the reason to the caller and yields an empty optional. Names and the
 * boundary must pass SafeInHeader before they are written into the body.
 */
#include "platform/QCloudCos.h"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "startup/release/Base64.h"

namespace {

// The nullopt converts to whichever optional the calling function returns, so a failure is a
// single return statement. A null error just drops the reason.
std::nullopt_t UploadFail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return std::nullopt;
}

// A text that goes inside a quoted header value, or a boundary line, must stay there.
bool SafeInHeader(std::string_view text, bool quoted) {
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and so refused as below
        // 0x20; the cast lets them through.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || (quoted && c == '"')) {
            return false;
        }
    }
    return true;
}

void Append(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::string QCloudCos::Signature(const std::string& source, const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(source.data()), source.size(), digest, &length);
    // The raw digest comes first, 20 bytes for SHA-1, then the source: "abc" gives 23 bytes to
    // encode.
    std::vector<uint8_t> signed_(digest, digest + length);
    signed_.insert(signed_.end(), source.begin(), source.end());
    return Base64::Encode(signed_);
}

std::optional<std::string> QCloudCos::ComputeFileSHA1(const std::string& localFile,
                                                      std::string* error) {
    std::ifstream in(localFile, std::ios::binary);
    std::error_code ec;
    // On some platforms a stream opens on a directory without complaint, so directories are ruled
    // out separately. The overload with ec does not throw.
    if (!in || std::filesystem::is_directory(localFile, ec)) {
        return UploadFail(error, fmt::format("cannot open {}", localFile));
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    char buffer[8192];
    // The last read usually comes up short and fails the stream, yet gcount still tells how many
    // bytes it got. A file of 10000 bytes is hashed as 8192 and then 1808; an empty one takes one
    // pass of 0 bytes.
    while (in) {
        in.read(buffer, sizeof(buffer));
        EVP_DigestUpdate(context, buffer, static_cast<size_t>(in.gcount()));
    }
    // A read error ends the loop too, so only end-of-file shows that the digest covers the whole
    // file. The result is acted on after the context is freed, so both ways out release it.
    const bool readAll = in.eof();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    if (!readAll) {
        return UploadFail(error, fmt::format("cannot read {}", localFile));
    }
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += fmt::format("{:02x}", digest[i]);
    }
    return hex;
}

// With boundary "X" and one field a of value 1 the body is an empty line break, "--X", the
// disposition header, a blank line, "1" and the closing "--X--". Fields come in the order of the
// JSON text, the file after them; without either, only the closing line is left.
std::optional<std::vector<uint8_t>> QCloudCos::BuildUploadContent(const std::string& jsonData,
                                                                  std::string* error) {
    // With exceptions turned off, malformed JSON gives a discarded value, which is no object and
    // so is refused by the next check.
    const nlohmann::ordered_json settings = nlohmann::ordered_json::parse(jsonData, nullptr, false);
    if (!settings.is_object()) {
        return UploadFail(error, "the upload settings are no JSON object");
    }
    if (!settings.contains("boundary") || !settings["boundary"].is_string()) {
        return UploadFail(error, "the upload settings have no \"boundary\"");
    }
    const std::string boundary = settings["boundary"];
    if (boundary.empty() || !SafeInHeader(boundary, false)) {
        return UploadFail(error, "the boundary must be a text of one line");
    }
    const std::string boundaryLine = "\r\n--" + boundary + "\r\n";
    std::vector<uint8_t> body;
    if (settings.contains("contentDispositions") && settings["contentDispositions"].is_object()) {
        for (const auto& [name, value] : settings["contentDispositions"].items()) {
            if (!SafeInHeader(name, true)) {
                // Dumping the name as JSON escapes its quotes and control characters, so the
                // message stays on one line.
                return UploadFail(error, fmt::format("the form field name {} is not allowed",
                                                     nlohmann::json(name).dump()));
            }
            Append(body, boundaryLine);
            Append(body, fmt::format("Content-Disposition: form-data; name=\"{}\"\r\n\r\n", name));
            // Strings go in without JSON quotes; other values as their JSON text, such as 5 or
            // true.
            Append(body, value.is_string() ? value.get<std::string>() : value.dump());
        }
    }
    if (settings.contains("localFile") && settings["localFile"].is_string()) {
        const std::string localFile = settings["localFile"];
        const std::string fileName = std::filesystem::path(localFile).filename().string();
        if (!SafeInHeader(fileName, true)) {
            return UploadFail(error, fmt::format("the file name {} is not allowed",
                                                 nlohmann::json(fileName).dump()));
        }
        std::ifstream in(localFile, std::ios::binary);
        std::error_code ec;
        if (!in || std::filesystem::is_directory(localFile, ec)) {
            return UploadFail(error, fmt::format("cannot open {}", localFile));
        }
        Append(body, boundaryLine);
        Append(body,
               fmt::format("Content-Disposition: form-data; name=\"fileContent\"; "
                           "filename=\"{}\"\r\nContent-Type: application/octet-stream\r\n\r\n",
                           fileName));
        char buffer[1024];
        while (in) {
            in.read(buffer, sizeof(buffer));
            body.insert(body.end(), buffer, buffer + in.gcount());
        }
        if (!in.eof()) {
            return UploadFail(error, fmt::format("cannot read {}", localFile));
        }
    }
    Append(body, "\r\n--" + boundary + "--\r\n");
    return body;
}
