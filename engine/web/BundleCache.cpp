#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <xxhash.h>

#include "engine/app/Application.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleFormat.h"
#include "engine/web/BundleCachePrivate.h"
#include "engine/web/BundleRequests.h"

namespace engine {
namespace {

using F = BundleFormat;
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

std::string CheckBundleBytes(std::span<const uint8_t> bytes, const Hash128& version, uint32_t crc) {
    if (!AssetBundle::CheckHeader(bytes)) {
        return "not a bundle file (no VLDBNDL signature)";
    }
    if (bytes.size() < F::kHeaderSize) {
        return fmt::format("truncated: {} bytes, shorter than the {}-byte header", bytes.size(),
                           F::kHeaderSize);
    }
    const uint8_t* p = bytes.data();
    const uint64_t claimedSize = F::ReadU64(p + F::kFileSizeOffset);
    if (claimedSize != bytes.size()) {
        return fmt::format("the header gives a file size of {} bytes but there are {}{}",
                           claimedSize, bytes.size(),
                           claimedSize > bytes.size() ? " (truncated)" : "");
    }
    const uint32_t storedCrc = F::ReadU32(p + F::kCrcOffset);
    const uint32_t computedCrc = F::ComputeCrc(p, bytes.size());
    if (storedCrc != computedCrc) {
        return fmt::format("CRC mismatch (stored {:08x}, computed {:08x}): the file is damaged",
                           storedCrc, computedCrc);
    }
    if (crc != 0 && storedCrc != crc) {
        return fmt::format("CRC {:08x} is not the expected {:08x}", storedCrc, crc);
    }
    if (crc == 0) {
        const Hash128 stored = F::ReadHash(p + F::kContentHashOffset);
        if (stored != version) {
            return fmt::format("content hash {} is not the expected version {}", stored.ToString(),
                               version.ToString());
        }
    }
    return {};
}

std::string BundleCache::folder() {
    const std::string& root = Application::persistentDataPath();
    if (root.empty()) {
        return {};
    }
    return (fs::path(root) / "BundleCache").string();
}

bool BundleCache::IsCached(const std::string& url, Hash128 version) {
    const std::string dir = folder();
    if (dir.empty()) {
        return false;
    }
    std::error_code ec;
    return fs::is_regular_file(BundleCachePath(dir, url, version), ec);
}

bool BundleCache::ClearCache() {
    const std::string dir = folder();
    if (dir.empty()) {
        return true;
    }
    std::error_code ec;
    if (!fs::exists(dir, ec)) {
        return !ec;
    }
    // Listed first, so removing never races the listing.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    bool removedAll = !ec;
    for (const fs::path& entry : entries) {
        std::error_code removeError;
        fs::remove_all(entry, removeError);
        removedAll = removedAll && !removeError;
    }
    return removedAll;
}

}  // namespace engine
