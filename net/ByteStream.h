#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace GameNet {

/// What the readers and writers share: the start of the current message and the cursor,
/// both byte positions in the stream's buffer, and the device's byte order.
///
/// Every encoding is big-endian (most significant byte first) whatever the device. The
/// buffer is never grown: an access outside it throws std::out_of_range, a text that does
/// not fit throws std::invalid_argument; a failed operation leaves the cursor where it was.
/// A stream is not shared between threads.
class ByteStream {
public:
    /// Always true: the answer that goes with the streams' encodings. The first call in the
    /// process finds the device's order and logs it once ("Byte Order: 0xdd 0xcc 0xbb 0xaa"
    /// on little-endian devices). The order is a fact of the device, so it is one value for
    /// the whole process, shared by every client on purpose. Any thread.
    static bool IsBigEndian();
    /// The device's order as found by IsBigEndian: 0 before its first call, then 1 for
    /// little-endian, 2 for big-endian.
    static int byteOrder() { return s_byteOrder.load(std::memory_order_acquire); }

    /// Both the message start and the cursor move to offset (the next message starts there).
    void OffSet(int32_t offset) {
        m_offset = offset;
        m_cur = offset;
    }
    int32_t offset() const { return m_offset; }
    int32_t cur() const { return m_cur; }

protected:
    ByteStream() = default;

    int32_t m_offset = 0;
    int32_t m_cur = 0;

private:
    static inline std::atomic<int> s_byteOrder{0};
};

}  // namespace GameNet
