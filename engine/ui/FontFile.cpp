/*
 * Reads font files once and hands out shared, read-only bytes from a process-wide cache keyed by
 * path. FindSystemCjk picks a path, from the environment or a fixed list, and passes it to Load.
 */
#include "engine/ui/FontFile.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "engine/app/Files.h"

namespace engine {
namespace {

struct FontFileCache {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const FontFile>> files;
};

// Built on first call, which C++ makes thread-safe, so it is ready even for callers running during
// static initialisation.
FontFileCache& FileCache() {
    static FontFileCache cache;
    return cache;
}

// Order is preference: the first one that is present and loads wins.
constexpr const char* kCandidates[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJKsc-Regular.otf",
    "/usr/share/fonts/truetype/arphic/uming.ttc",
};

}  // namespace

std::shared_ptr<const FontFile> FontFile::Load(const std::string& path, std::string* error) {
    FontFileCache& cache = FileCache();
    {
        std::lock_guard lock(cache.lock);
        if (auto it = cache.files.find(path); it != cache.files.end()) {
            return it->second;
        }
    }
    // Read without the lock, so a slow file does not hold up other fonts. Two threads may read the
    // same path at once; try_emplace then keeps the first result and gives it to both. Failures
    // are not cached, so a later call tries again.
    auto bytes = ReadFileBytes(path, error);
    if (!bytes) {
        return nullptr;
    }
    auto file = std::make_shared<FontFile>();
    file->path = path;
    file->bytes = std::move(*bytes);
    std::lock_guard lock(cache.lock);
    return cache.files.try_emplace(path, std::move(file)).first->second;
}

std::shared_ptr<const FontFile> FontFile::FindSystemCjk(std::string* error) {
    // A named file that fails ends the search with its reason instead of falling back on the list.
    // An empty variable counts as unset.
    if (const char* named = std::getenv("VELDOR_FONT"); named != nullptr && *named != '\0') {
        std::string why;
        auto file = Load(named, &why);
        if (file == nullptr && error != nullptr) {
            *error = fmt::format("VELDOR_FONT: {}", why);
        }
        return file;
    }
    for (const char* candidate : kCandidates) {
        // The error code overload reports a filesystem error as false instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            if (auto file = Load(candidate, error)) {
                return file;
            }
        }
    }
    if (error != nullptr) {
        *error = kMissingSystemFont;
    }
    return nullptr;
}

}  // namespace engine
