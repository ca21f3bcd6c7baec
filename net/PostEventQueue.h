#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace GameNet {

/// What a TCP client's event reports (TcpClient::EventType).
enum class PostEventType : int {
    ConnectSucc = 0,
    ConnectFailed = 1,
    ReceiveBytes = 2,
    Disconnect = 3
};

/// One event as the hand-over reads it.
struct PostEvent {
    int32_t socketHashCode = 0;
    PostEventType type = PostEventType::ConnectSucc;
    /// The message of a ReceiveBytes event, else empty; valid until the queue next changes.
    std::span<const uint8_t> bytes;
};

/// A TCP client's events in arrival order. The message bytes are packed one after another
/// in a buffer that the queue keeps from batch to batch, so once the buffers have grown to
/// the traffic, queueing a message is one copy and no allocation. Not locked itself.
class PostEventQueue {
public:
    /// Appends an event; bytes are copied. Inline: it runs once a message.
    void Push(int32_t socketHashCode, PostEventType type, std::span<const uint8_t> bytes) {
        m_records.push_back({socketHashCode, type, m_bytes.size(), bytes.size()});
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    /// Events waiting.
    size_t size() const { return m_records.size() - m_head; }
    /// Message bytes of the events waiting from the index-th on (0: all of them).
    size_t byteCount(size_t index = 0) const {
        return index < size() ? m_bytes.size() - m_records[m_head + index].offset : 0;
    }
    bool empty() const { return size() == 0; }
    /// The index-th waiting event (0: the oldest).
    PostEvent operator[](size_t index) const {
        const Record& record = m_records[m_head + index];
        return {record.socketHashCode, record.type,
                std::span<const uint8_t>(m_bytes.data() + record.offset, record.size)};
    }
    /// Drops the count oldest events.
    void PopFront(size_t count);
    /// Appends other's events, in their order, after this queue's.
    void Append(const PostEventQueue& other);
    /// Drops every event. The buffers stay for reuse unless a burst made them large.
    void Clear();
    void swap(PostEventQueue& other) noexcept;

private:
    struct Record {
        int32_t socketHashCode;
        PostEventType type;
        size_t offset;  // in m_bytes
        size_t size;
    };

    std::vector<Record> m_records;
    std::vector<uint8_t> m_bytes;
    size_t m_head = 0;  // records before it are popped
};

}  // namespace GameNet
