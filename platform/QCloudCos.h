#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// What scripts need to upload to the cloud object store: the request signature, a file's
/// digest and a multipart form body. Any thread.
class QCloudCos {
public:
    QCloudCos() = delete;

    /// Base64 of HMAC-SHA1(source, key) followed by source's bytes.
    static std::string Signature(const std::string& source, const std::string& key);
    /// The file's SHA-1 in lower-case hexadecimal; nullopt, with the reason, when it
    /// cannot be read.
    static std::optional<std::string> ComputeFileSHA1(const std::string& localFile,
                                                      std::string* error);
    /// The multipart body the settings JSON describes ("boundary", "contentDispositions",
    /// "localFile"); nullopt, with the reason, for settings that are no object, lack a
    /// boundary, or hold a boundary, field name or file name that would break out of its
    /// header (quotes, line breaks or other control characters).
    static std::optional<std::vector<uint8_t>> BuildUploadContent(const std::string& jsonData,
                                                                  std::string* error);
};
