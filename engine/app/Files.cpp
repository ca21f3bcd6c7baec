/*
 * Reads whole files into memory and replaces files in one step. A write goes to a temporary file,
 * is flushed to disk and is then renamed over the target, so a failure before the rename leaves
 * the old content in place. Failures are returned with a reason through the optional error string.
 * The text versions pass their work to the byte versions.
 */
#include "engine/app/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "engine/core/Fail.h"

namespace engine {
namespace {}  // namespace

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, std::string* error) {
    // Opening at the end lets tellg give the file's size, so the buffer is allocated once; the
    // position is then set back to the start.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        Fail(error, fmt::format("cannot open {}: {}", path, std::strerror(errno)));
        return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        Fail(error, fmt::format("cannot read {}", path));
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    // An empty file skips the read and yields an empty vector, which differs from the nullopt of a
    // failure.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        Fail(error, fmt::format("cannot read {}", path));
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> ReadFileText(const std::string& path, std::string* error) {
    auto bytes = ReadFileBytes(path, error);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

bool WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::error_code ec;
    // A bare file name has no parent path, and so no folder to create.
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            return Fail(error, fmt::format("cannot create folder {}: {}",
                                           target.parent_path().string(), ec.message()));
        }
    }
    std::random_device rd;
    // The temporary file sits in the target's folder because a rename cannot cross file systems.
    // The random suffix, eight hex digits as in "a.json.tmp-0012ab34", makes it unlikely that two
    // writers share one.
    const std::string temp = fmt::format("{}.tmp-{:08x}", path, rd());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Fail(error, fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    }
    size_t written = 0;
    while (written < bytes.size()) {
        // write may accept fewer bytes than asked for: if it takes 4 of 10, the next round offers
        // the other 6 from offset 4. EINTR means that a signal came before anything was written,
        // so the same piece is tried again.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The text is taken first, as close and unlink may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return Fail(error, fmt::format("cannot write {}: {}", path, reason));
        }
        written += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename makes it the real file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temp.c_str());
        return Fail(error, fmt::format("cannot write {}: {}", path, reason));
    }
    // On POSIX systems rename replaces an existing target atomically, so readers find either the
    // old file or the new one.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temp.c_str());
        return Fail(error, fmt::format("cannot replace {}: {}", path, reason));
    }
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& text, std::string* error) {
    return WriteFileAtomic(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        error);
}

}  // namespace engine
