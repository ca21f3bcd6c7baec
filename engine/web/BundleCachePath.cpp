#include "engine/web/BundleCachePath.h"

#include <filesystem>

#include <fmt/format.h>
#include <xxhash.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxNameLength = 48;

// The readable part of a cache folder name: the URL's last path segment, with anything
// that is not safe in a file name replaced.
std::string ReadableName(std::string_view key) {
    const size_t slash = key.find_last_of('/');
    std::string_view segment = slash == std::string_view::npos ? key : key.substr(slash + 1);
    std::string name;
    for (const char c : segment.substr(0, kMaxNameLength)) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        name += safe ? c : '_';
    }
    // "." and ".." must not become folder names.
    if (name.find_first_not_of('.') == std::string::npos) {
        name = "bundle" + name;
    }
    return name;
}

}  // namespace

std::string BundleCacheUrlKey(std::string_view url) {
    return std::string(url.substr(0, url.find_first_of("?#")));
}

std::string BundleCachePath(const std::string& folder, std::string_view url,
                            const Hash128& version) {
    const std::string key = BundleCacheUrlKey(url);
    const uint64_t hash = XXH3_64bits(key.data(), key.size());
    return (fs::path(folder) / fmt::format("{}-{:016x}", ReadableName(key), hash) /
            version.ToString())
        .string();
}

}  // namespace engine
