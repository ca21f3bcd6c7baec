#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Delegate.h"
#include "engine/routine/Routine.h"

namespace GameNet {

/// Downloads one URL into one file and resumes an interrupted download: it asks only for
/// the bytes after those already in the file and streams the answer to disk. Main thread.
///
/// The file grows only by answers that continue it: a 206 whose Content-Range starts at
/// the file's length is appended, a 200 replaces the file from its start, and any other
/// answer leaves it as it is (a 416 for a file that is already whole counts as success).
/// docs/http.md has the rules and why.
class HttpDownload {
public:
    /// Receive buffer of the handler, in bytes.
    static constexpr size_t kReceiveBufferSize = 1048576;

    HttpDownload() = default;
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    /// The step routine that downloads url into filePath. This object must outlive it.
    /// Dropping the routine aborts the request and closes the file, keeping what was
    /// received so far.
    engine::Routine Start(std::string url, std::string filePath);

    /// None while running and after success; the error text otherwise.
    const std::optional<std::string>& error() const { return m_error; }

    /// Subscribers at the moment Start runs are the ones a download reaches.
    /// The argument is the announced length in bytes (of the remaining part when resuming).
    engine::Delegate<void(int64_t contentLength)> eventContentLength;
    engine::Delegate<void(float progress)> eventProgress;
    engine::Delegate<void()> eventComplete;

private:
    std::optional<std::string> m_error;
};

}  // namespace GameNet
