/*
 * Turns a request path into a regular file in two stages: the text is checked segment by segment
 * before the disk is touched, then the path is canonicalised and compared with the root. Open
 * canonicalises the root once, and Resolve relies on that, because the comparison only works when
 * both sides are free of links and dots.
 */
#include "app/serve/ServedFolder.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool PlainSegments(std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos ||
        relative.find('\\') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    while (true) {
        const size_t slash = relative.find('/', start);
        // For the last segment slash is npos, so the count exceeds what remains and substr stops
        // at the end.
        const std::string_view segment = relative.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Compares whole path components, so /srv/database is not inside /srv/data as a string prefix test
// would have it. The root itself does not count, since a component must remain after it.
bool Inside(const fs::path& root, const fs::path& file) {
    const auto [rootEnd, fileAt] =
        std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return rootEnd == root.end() && fileAt != file.end();
}

}  // namespace

std::optional<ServedFolder> ServedFolder::Open(const fs::path& root, std::string* error) {
    std::error_code ec;
    fs::path canonical = fs::canonical(root, ec);
    if (ec || !fs::is_directory(canonical, ec)) {
        if (error != nullptr) {
            *error = "not a folder: " + root.string();
        }
        return std::nullopt;
    }
    return ServedFolder(std::move(canonical));
}

ServedFolder::Result ServedFolder::Resolve(std::string_view requestPath, fs::path& file) const {
    file.clear();
    if (!requestPath.starts_with('/')) {
        return Result::Refused;
    }
    std::string_view relative = requestPath.substr(1);
    if (relative.empty()) {
        return Result::NotFound;
    }
    // A folder asked for as one ("assets/"): there are no listings.
    if (relative.ends_with('/')) {
        relative.remove_suffix(1);
        // The empty test comes first because PlainSegments rejects an empty segment: "//" is
        // NotFound, while "/../" is Refused.
        return relative.empty() || PlainSegments(relative) ? Result::NotFound : Result::Refused;
    }
    if (!PlainSegments(relative)) {
        return Result::Refused;
    }
    std::error_code ec;
    const fs::path resolved = fs::canonical(m_root / fs::path(relative), ec);
    if (ec) {
        return Result::NotFound;
    }
    // A symbolic link may lead anywhere: only where it ends counts.
    if (!Inside(m_root, resolved)) {
        return Result::Refused;
    }
    if (!fs::is_regular_file(resolved, ec)) {
        return Result::NotFound;
    }
    file = resolved;
    return Result::Ok;
}
