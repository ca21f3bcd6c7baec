/*
 * Received chunks gather in a buffer and reach the stream in larger writes, while a chunk at least
 * as large as the buffer is written directly. Progress divides the bytes stored so far by the
 * announced length, so the length has to arrive before the data. A failed write is remembered for
 * good and refuses all later data.
 */
#include "net/HttpDownloadHandler.h"

#include <algorithm>
#include <cmath>

namespace GameNet {

// A size of 0 becomes 1, which sends every chunk straight to the stream.
HttpDownloadHandler::HttpDownloadHandler(std::ostream& stream, size_t bufferSize)
    : m_stream(&stream), m_bufferSize(std::max<size_t>(bufferSize, 1)) {}

HttpDownloadHandler::~HttpDownloadHandler() {
    Flush();
}

// The position, not a cached count, so a stream rewound to replace the file reads right.
int64_t HttpDownloadHandler::completeLenght() const {
    const std::streamoff written = m_stream->good() ? std::streamoff(m_stream->tellp()) : 0;
    return std::max<int64_t>(written, 0) + static_cast<int64_t>(m_buffer.size());
}

void HttpDownloadHandler::ReceiveContentLength(int64_t contentLength) {
    m_contentLength = std::max<int64_t>(contentLength, 0);
    eventContentLength(contentLength);
}

bool HttpDownloadHandler::ReceiveData(const uint8_t* data, int64_t dataLength) {
    if (data == nullptr || dataLength <= 0 || m_writeFailed) {
        return false;
    }
    const auto size = static_cast<size_t>(dataLength);
    // Older bytes go out first, which keeps the file in order. With a buffer of 10 holding 7, a
    // chunk of 5 makes 12, so the 7 are written and the 5 are buffered.
    if (m_buffer.size() + size > m_bufferSize && !Flush()) {
        return false;
    }
    if (size >= m_bufferSize) {
        m_stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!m_stream->good()) {
            m_writeFailed = true;
            return false;
        }
    } else {
        if (m_buffer.capacity() < m_bufferSize) {
            m_buffer.reserve(m_bufferSize);
        }
        m_buffer.insert(m_buffer.end(), data, data + size);
    }
    // An unknown length gives 0, never a division by zero.
    float progress = 0.0f;
    if (m_contentLength > 0) {
        progress = static_cast<float>(static_cast<double>(completeLenght()) /
                                      static_cast<double>(m_contentLength));
    }
    eventProgress(std::isfinite(progress) ? progress : 0.0f);
    return true;
}

void HttpDownloadHandler::CompleteContent() {
    eventComplete();
}

bool HttpDownloadHandler::Flush() {
    if (m_buffer.empty()) {
        return !m_writeFailed;
    }
    if (!m_writeFailed) {
        m_stream->write(reinterpret_cast<const char*>(m_buffer.data()),
                        static_cast<std::streamsize>(m_buffer.size()));
        m_writeFailed = !m_stream->good();
    }
    // Cleared after a failed write too, so the destructor does not try those bytes again.
    m_buffer.clear();
    return !m_writeFailed;
}

}  // namespace GameNet
