/*
 * Locates the bundle cache on disk, answers whether a copy exists and empties it. Each call works
 * out the folder afresh and treats an empty path as having no cache. File system errors come back
 * as false through error codes, not exceptions.
 */
#include "engine/web/BundleCache.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/app/Application.h"
#include "engine/web/BundleCachePath.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

}  // namespace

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
        // A folder that does not exist counts as cleared; failing to find out does not.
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
        // One failed removal does not stop the others, but it makes the result false.
        removedAll = removedAll && !removeError;
    }
    return removedAll;
}

}  // namespace engine
