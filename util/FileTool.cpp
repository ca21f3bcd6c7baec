/*
 * Examines paths and creates folders through the error_code forms of std::filesystem, so
 * file-system failures become log lines and false instead of exceptions. IsFile and IsFolder share
 * one status lookup.
 */
#include "util/FileTool.h"

#include <filesystem>
#include <system_error>

#include "engine/log/Log.h"

namespace fs = std::filesystem;

namespace {

// Absence is an answer, not an error: only other failures (permissions, loops) are logged.
fs::file_status StatusOf(std::string_view filePath) {
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(filePath), ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        engine::Log::Warning("FileTool could not examine {}: {}", filePath, ec.message());
    }
    return status;
}

}  // namespace

bool FileTool::IsFile(std::string_view filePath) {
    if (filePath.empty()) {
        return false;
    }
    const fs::file_status status = StatusOf(filePath);
    // A failed lookup has no known type and does not count as existing. Devices and sockets do
    // count as files here.
    return fs::exists(status) && !fs::is_directory(status);
}

bool FileTool::IsFolder(std::string_view filePath) {
    if (filePath.empty()) {
        return false;
    }
    return fs::is_directory(StatusOf(filePath));
}

bool FileTool::CheckFolder(std::string_view filePath, bool folderEnding) {
    const fs::path path(filePath);
    // With folderEnding false, "logs/a.txt" gives "logs" and "a.txt" gives an empty path.
    const fs::path folder = folderEnding ? path : path.parent_path();
    if (folder.empty()) {
        return true;
    }
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        return true;
    }
    fs::create_directories(folder, ec);
    if (ec) {
        engine::Log::Error("CheckFolder could not create {}: {}", folder.string(), ec.message());
        return false;
    }
    // Looks again instead of using create_directories' result, which is false when the folder
    // already existed.
    return fs::is_directory(folder, ec);
}
