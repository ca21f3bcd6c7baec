/*
 * Stores numbers and texts in big-endian order at a checked position of a caller's buffer. The
 * static forms do the checking and storing, and the cursor forms pass them the current position
 * and add the returned length. An exception leaves before that addition, which is why a failed
 * write does not move the cursor. PutU16 and PutU32 check nothing, so room must be established
 * before they are called.
 */
#include "net/WriteByteStream.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "util/Utf8.h"

namespace GameNet {
namespace {

constexpr size_t kMaxTextBytes = 65535;

// Subtracts instead of adding offset and width, so no sum can wrap. In a buffer of 10, 4 bytes at
// offset 8 are refused because only 2 remain.
uint8_t* At(std::span<uint8_t> bytes, int32_t offset, size_t width) {
    if (offset < 0 || static_cast<size_t>(offset) > bytes.size() ||
        bytes.size() - static_cast<size_t>(offset) < width) {
        throw std::out_of_range(fmt::format("write of {} bytes at {} outside a buffer of {}", width,
                                            offset, bytes.size()));
    }
    return bytes.data() + offset;
}

// Shifting makes the order independent of the machine: 0x1234 is stored as 0x12, 0x34.
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace

int32_t WriteByteStream::WriteByte(std::span<uint8_t> bytes, uint8_t val, int32_t offset) {
    *At(bytes, offset, 1) = val;
    return 1;
}

int32_t WriteByteStream::WriteInt16(std::span<uint8_t> bytes, int16_t val, int32_t offset) {
    // The conversion to unsigned keeps the two's complement bits, so -2 is stored as 0xFF, 0xFE.
    PutU16(At(bytes, offset, 2), static_cast<uint16_t>(val));
    return 2;
}

int32_t WriteByteStream::WriteInt32(std::span<uint8_t> bytes, int32_t val, int32_t offset) {
    PutU32(At(bytes, offset, 4), static_cast<uint32_t>(val));
    return 4;
}

int32_t WriteByteStream::WriteFloat(std::span<uint8_t> bytes, float val, int32_t offset) {
    // Stores the bit pattern and not a converted number: 1.0f becomes 0x3F, 0x80, 0x00, 0x00.
    PutU32(At(bytes, offset, 4), std::bit_cast<uint32_t>(val));
    return 4;
}

// The prefix holds 16 bits: a longer text would be framed wrongly, so it is refused
// like one that does not fit.
int32_t WriteByteStream::WriteString(std::span<uint8_t> bytes, std::string_view val,
                                     int32_t offset) {
    // Converted before measuring, because a replacement character takes 3 bytes and the length can
    // differ from val.size().
    const std::string text = Utf8::ToValid(val);
    const size_t n = text.size();
    if (n > kMaxTextBytes) {
        throw std::invalid_argument(
            fmt::format("text of {} UTF-8 bytes is longer than {}", n, kMaxTextBytes));
    }
    // The first two tests keep the subtraction from wrapping. In a buffer of 10 at offset 3, a
    // text of 5 bytes just fits and one of 6 is refused.
    if (offset < 0 || static_cast<size_t>(offset) + 2 > bytes.size() ||
        bytes.size() - static_cast<size_t>(offset) - 2 < n) {
        throw std::invalid_argument(
            fmt::format("text of {} UTF-8 bytes does not fit at {} + 2 in a buffer of {}", n,
                        offset, bytes.size()));
    }
    std::memcpy(bytes.data() + offset + 2, text.data(), n);
    PutU16(bytes.data() + offset, static_cast<uint16_t>(n));
    return static_cast<int32_t>(n + 2);
}

void WriteByteStream::WriteByte(uint8_t val) {
    m_cur += WriteByte(m_bytes, val, m_cur);
}

void WriteByteStream::WriteInt16(int16_t val) {
    m_cur += WriteInt16(m_bytes, val, m_cur);
}

void WriteByteStream::WriteInt32(int32_t val) {
    m_cur += WriteInt32(m_bytes, val, m_cur);
}

void WriteByteStream::WriteFloat(float val) {
    m_cur += WriteFloat(m_bytes, val, m_cur);
}

void WriteByteStream::WriteString(std::string_view val) {
    // Advances by the converted length plus 2, which need not match val.size().
    m_cur += WriteString(m_bytes, val, m_cur);
}

}  // namespace GameNet
