#include "engine/web/LocalFiles.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

constexpr size_t kFileReadChunk = 1 << 16;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// The two places a file is read into: the body of an answer (a vector, zero-filled as it
// grows) and a bundle's own buffer (left unwritten until the read fills it).
struct VectorSink {
    std::vector<uint8_t>& bytes;
    uint8_t* data() { return bytes.data(); }
    size_t size() const { return bytes.size(); }
    void Resize(size_t size, size_t /*kept*/) { bytes.resize(size); }
    void Finish(size_t used) {
        bytes.resize(used);
        if (bytes.capacity() > used + kFileReadChunk) {
            bytes.shrink_to_fit();
        }
    }
};

struct FileBytesSink {
    FileBytes& bytes;
    uint8_t* data() { return bytes.data(); }
    size_t size() const { return bytes.size(); }
    void Resize(size_t size, size_t kept) {
        if (kept == 0) {
            bytes = FileBytes::Allocate(size);
        } else {
            bytes.Grow(size, kept);
        }
    }
    void Finish(size_t used) {
        if (bytes.size() > used + kFileReadChunk) {
            bytes.Grow(used, used);
        }
        bytes.Truncate(used);
    }
};

// A missing file is the local stand-in for an HTTP 404; anything else that stops the read
// is a transport failure.
template <class Sink>
WebOutcome ReadWholeFile(const std::string& path, Sink bytes) {
    WebOutcome out;
    const auto reason = [](int code) { return std::generic_category().message(code); };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) {
            out.responseCode = 404;
            out.reason = "Not Found";
            out.error = fmt::format("file not found: {}", path);
        } else {
            out.error = fmt::format("cannot read {}: {}", path, reason(code));
        }
        return out;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        out.error = fmt::format("cannot read {}: {}", path, reason(code));
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        out.error = fmt::format("cannot read {}: {}", path,
                                S_ISDIR(info.st_mode) ? "it is a folder" : "not a regular file");
        return out;
    }
    // Sized from fstat, but read to the end: the file may grow or shrink meanwhile.
    size_t used = 0;
    // One byte past the reported size tells the end from a file that grew; only a growing
    // file pays for further chunks.
    bytes.Resize(static_cast<size_t>(info.st_size) + 1, 0);
    for (;;) {
        if (used == bytes.size()) {
            bytes.Resize(used + kFileReadChunk, used);
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            out.error = fmt::format("cannot read {}: {}", path, reason(code));
            bytes.Finish(0);
            return out;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<size_t>(n);
    }
    bytes.Finish(used);
    ::close(fd);
    out.responseCode = 200;
    out.reason = "OK";
    out.contentLength = static_cast<int64_t>(used);
    out.downloaded = used;
    return out;
}

}  // namespace

WebOutcome ReadLocalFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    WebOutcome out = ReadWholeFile(path, VectorSink{bytes});
    if (out.responseCode == 200) {
        out.body = std::move(bytes);
    }
    return out;
}

WebOutcome ReadLocalFile(const std::string& path, FileBytes& into) {
    return ReadWholeFile(path, FileBytesSink{into});
}

std::optional<std::string> LocalPathOfUrl(std::string_view url) {
    constexpr std::string_view kJar = "jar:file://";
    constexpr std::string_view kFile = "file://";
    if (StartsWithNoCase(url, kJar)) {
        // The Android form names an entry inside the package; here the package is a folder.
        std::string_view rest = url.substr(kJar.size());
        const size_t bang = rest.find("!/");
        if (bang == std::string_view::npos) {
            return std::string(rest);
        }
        std::string_view entry = rest.substr(bang + 2);
        if (entry.substr(0, 7) == "assets/") {
            entry.remove_prefix(7);
        }
        return fmt::format("{}/{}", rest.substr(0, bang), entry);
    }
    if (StartsWithNoCase(url, kFile)) {
        return std::string(url.substr(kFile.size()));
    }
    return std::nullopt;
}

void ReadLocalJob(WebJob& job, std::vector<WebEvent>& events) {
    // A file too large for memory fails its request, not the thread.
    WebOutcome outcome;
    RunWorkerHook(outcome, [&] {
        outcome =
            job.hooks.readFile ? job.hooks.readFile(*job.localPath) : ReadLocalFile(*job.localPath);
        return true;
    });
    if (outcome.responseCode == 200) {
        WebEvent head;
        head.kind = WebEvent::Kind::Head;
        head.id = job.id;
        head.outcome.responseCode = outcome.responseCode;
        head.outcome.reason = outcome.reason;
        head.outcome.contentLength = outcome.contentLength;
        events.push_back(std::move(head));
        if (job.streaming) {
            WebEvent progress;
            progress.kind = WebEvent::Kind::Progress;
            progress.id = job.id;
            progress.outcome.downloaded = outcome.downloaded;
            progress.chunk = std::move(outcome.body);
            outcome.body.clear();
            events.push_back(std::move(progress));
        }
    }
    if (job.hooks.finish) {
        RunWorkerHook(outcome, [&] {
            job.hooks.finish(outcome);
            return true;
        });
    }
    WebEvent done;
    done.kind = WebEvent::Kind::Done;
    done.id = job.id;
    done.outcome = std::move(outcome);
    events.push_back(std::move(done));
}

}  // namespace engine
