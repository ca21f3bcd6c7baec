#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "net/ByteStream.h"

namespace GameNet {

/// Reads big-endian numbers and length-prefixed UTF-8 texts from a buffer it does not own
/// (the caller keeps it alive). Each primitive comes as a cursor operation, which reads at
/// cur() and advances past what it read, and as a static operation on a buffer and offset.
/// Reading outside the buffer throws std::out_of_range and leaves the cursor unchanged.
class ReadByteStream : public ByteStream {
public:
    explicit ReadByteStream(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    /// Reads from bytes from now on, with the message start and cursor at 0.
    void Attach(std::span<const uint8_t> bytes) {
        m_bytes = bytes;
        m_offset = 0;
        m_cur = 0;
    }
    std::span<const uint8_t> bytes() const { return m_bytes; }

    uint8_t ReadByte();
    int16_t ReadInt16();
    int32_t ReadInt32();
    float ReadFloat();
    /// An unsigned 16-bit byte count n, then n bytes of UTF-8; advances by 2 + n. Invalid
    /// UTF-8 becomes U+FFFD.
    std::string ReadString();

    static uint8_t ReadByte(std::span<const uint8_t> bytes, int32_t offset);
    static int16_t ReadInt16(std::span<const uint8_t> bytes, int32_t offset);
    static int32_t ReadInt32(std::span<const uint8_t> bytes, int32_t offset);
    static float ReadFloat(std::span<const uint8_t> bytes, int32_t offset);
    /// count is the number of bytes the text took (2 + n), or 0 when the read fails.
    static std::string ReadString(std::span<const uint8_t> bytes, int32_t offset, int32_t& count);

private:
    std::span<const uint8_t> m_bytes;
};

}  // namespace GameNet
