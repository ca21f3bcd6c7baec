/*
 * Converts between the five-line version text and its fields. Parse first splits the text into
 * views, then checks the lines in order into a local object, so a failure leaves the caller's
 * object untouched. ToString writes the same layout back.
 */
#include "startup/release/ResourceVersionFile.h"

#include <array>
#include <charconv>

#include <fmt/format.h>

bool ResourceVersionFile::ParseCrc(std::string_view text, uint32_t& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    // Digits must fill the whole text: "12a" stops early and "4294967296" overflows, and both are
    // refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

ResourceVersionFile::Result ResourceVersionFile::Parse(std::string_view text,
                                                       ResourceVersionFile* out) {
    std::array<std::string_view, 5> lines;
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        // Tested before storing, so a sixth line cannot overrun the array. A line feed after the
        // fifth line counts as starting an empty sixth.
        if (count == lines.size()) {
            return Result::NotFiveLines;
        }
        lines[count++] = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (count != lines.size()) {
        return Result::NotFiveLines;
    }
    ResourceVersionFile file;
    file.manifestHash = engine::Hash128::Parse(lines[0]);
    if (!file.manifestHash.isValid()) {
        return Result::BadManifestHash;
    }
    file.downloadMode = std::string(lines[1]);
    // Any other text, "01" or "1" with a carriage return included, reads as false.
    file.downloadWhenNeed = lines[1] == "1";
    file.patchVersion = std::string(lines[2]);
    if (!ParseCrc(lines[3], file.manifestCrc)) {
        return Result::BadManifestCrc;
    }
    if (!ParseCrc(lines[4], file.sizeFileCrc)) {
        return Result::BadSizeFileCrc;
    }
    if (out != nullptr) {
        *out = std::move(file);
    }
    return Result::Ok;
}

std::string ResourceVersionFile::ToString() const {
    // The text form wins over the flag; downloadWhenNeed is written only while downloadMode is
    // empty.
    const std::string mode = downloadMode.empty() ? (downloadWhenNeed ? "1" : "0") : downloadMode;
    return fmt::format("{}\n{}\n{}\n{}\n{}", manifestHash.ToString(), mode, patchVersion,
                       manifestCrc, sizeFileCrc);
}
