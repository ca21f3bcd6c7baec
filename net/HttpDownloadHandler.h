#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/core/Delegate.h"

namespace GameNet {

/// Streams a download's body into a file stream as it arrives, so the body is never held
/// whole in memory. The stream belongs to whoever made the handler and must outlive it.
/// Main thread: the web layer calls it from WebWorker::Poll.
///
/// The events are raised as the last act of each callback: a subscriber may drop the
/// download (and this handler with it) from inside one.
class HttpDownloadHandler {
public:
    /// bufferSize: bytes gathered before they are written to the stream.
    HttpDownloadHandler(std::ostream& stream, size_t bufferSize);
    /// Writes what is still buffered: every byte received is a valid part of the file.
    ~HttpDownloadHandler();
    HttpDownloadHandler(const HttpDownloadHandler&) = delete;
    HttpDownloadHandler& operator=(const HttpDownloadHandler&) = delete;

    /// Bytes announced by the answer; 0 before, and while the length is unknown.
    int64_t contentLength() const { return m_contentLength; }
    /// Bytes in the stream, buffered ones included (spelled so on purpose).
    int64_t completeLenght() const;
    /// A write to the stream failed; ReceiveData answers false from then on.
    bool writeFailed() const { return m_writeFailed; }

    void ReceiveContentLength(int64_t contentLength);
    /// false stops the transfer: no data, or the stream cannot take it.
    bool ReceiveData(const uint8_t* data, int64_t dataLength);
    void CompleteContent();
    /// Writes the buffered bytes to the stream; false when that fails.
    bool Flush();

    engine::Delegate<void(int64_t contentLength)> eventContentLength;
    /// completeLenght over contentLength; 0 while the length is unknown. Above 1 when a
    /// download resumes, since only the remaining bytes are announced.
    engine::Delegate<void(float progress)> eventProgress;
    engine::Delegate<void()> eventComplete;

private:
    std::ostream* m_stream;
    size_t m_bufferSize;
    std::vector<uint8_t> m_buffer;
    int64_t m_contentLength = 0;
    bool m_writeFailed = false;
};

}  // namespace GameNet
