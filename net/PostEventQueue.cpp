/*
 * Removes, merges and recycles events in a queue whose message bytes share one buffer. Popping
 * only advances a head index, so storage is reclaimed once the queue is empty.
 */
#include "net/PostEventQueue.h"

#include <algorithm>
#include <utility>

namespace GameNet {
namespace {

// What a cleared queue keeps for the next batch; a burst beyond it gives its memory back.
constexpr size_t kKeptBytes = size_t{4} << 20;
constexpr size_t kKeptRecords = size_t{64} << 10;

}  // namespace

void PostEventQueue::PopFront(size_t count) {
    // Records and bytes stay in place, so the remaining offsets still hold. A count above size()
    // empties the queue.
    m_head += std::min(count, size());
    if (m_head == m_records.size()) {
        Clear();
    }
}

void PostEventQueue::Append(const PostEventQueue& other) {
    for (size_t i = 0; i < other.size(); ++i) {
        const PostEvent event = other[i];
        Push(event.socketHashCode, event.type, event.bytes);
    }
}

void PostEventQueue::Clear() {
    m_head = 0;
    if (m_records.capacity() > kKeptRecords) {
        // clear() alone would keep the capacity; swapping with an empty temporary releases it.
        std::vector<Record>().swap(m_records);
    } else {
        m_records.clear();
    }
    if (m_bytes.capacity() > kKeptBytes) {
        std::vector<uint8_t>().swap(m_bytes);
    } else {
        m_bytes.clear();
    }
}

void PostEventQueue::swap(PostEventQueue& other) noexcept {
    m_records.swap(other.m_records);
    m_bytes.swap(other.m_bytes);
    std::swap(m_head, other.m_head);
}

}  // namespace GameNet
