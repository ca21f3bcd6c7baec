#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "net/ByteStream.h"

namespace GameNet {

/// Writes big-endian numbers and length-prefixed UTF-8 texts into a buffer it does not own
/// and never grows. Each primitive comes as a cursor operation, which writes at cur() and
/// advances past what it wrote, and as a static operation on a buffer, a value and an
/// offset that returns the number of bytes written. A write that does not fit throws before
/// it stores anything and leaves the cursor unchanged.
class WriteByteStream : public ByteStream {
public:
    explicit WriteByteStream(std::span<uint8_t> bytes) : m_bytes(bytes) {}

    /// Writes into bytes from now on, with the message start and cursor at 0.
    void Attach(std::span<uint8_t> bytes) {
        m_bytes = bytes;
        m_offset = 0;
        m_cur = 0;
    }
    std::span<uint8_t> bytes() const { return m_bytes; }

    void WriteByte(uint8_t val);
    void WriteInt16(int16_t val);
    void WriteInt32(int32_t val);
    void WriteFloat(float val);
    /// See the static form.
    void WriteString(std::string_view val);
    /// Bytes written since the last OffSet (or construction, or Attach).
    int32_t GetWriteLength() const { return m_cur - m_offset; }

    static int32_t WriteByte(std::span<uint8_t> bytes, uint8_t val, int32_t offset);
    static int32_t WriteInt16(std::span<uint8_t> bytes, int16_t val, int32_t offset);
    static int32_t WriteInt32(std::span<uint8_t> bytes, int32_t val, int32_t offset);
    static int32_t WriteFloat(std::span<uint8_t> bytes, float val, int32_t offset);
    /// The UTF-8 byte count n as an unsigned 16-bit value, then the n bytes; returns 2 + n.
    /// Invalid UTF-8 in val is written as U+FFFD. Throws std::invalid_argument, writing
    /// nothing, when the text does not fit in the buffer or n is above 65535.
    static int32_t WriteString(std::span<uint8_t> bytes, std::string_view val, int32_t offset);

private:
    std::span<uint8_t> m_bytes;
};

}  // namespace GameNet
