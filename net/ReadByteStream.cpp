/*
 * Decodes big-endian values from a borrowed buffer. The static reads pass through one bounds check
 * that throws before any byte is touched, and the cursor reads call them at m_cur, advancing only
 * after success.
 */
#include "net/ReadByteStream.h"

#include <bit>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "util/Utf8.h"

namespace GameNet {
namespace {

const uint8_t* At(std::span<const uint8_t> bytes, int32_t offset, size_t width) {
    // The offset is checked first, so the subtraction cannot wrap. With 10 bytes, offset 8 and
    // width 4, the 2 bytes left are too few and it throws.
    if (offset < 0 || static_cast<size_t>(offset) > bytes.size() ||
        bytes.size() - static_cast<size_t>(offset) < width) {
        throw std::out_of_range(fmt::format("read of {} bytes at {} outside a buffer of {}", width,
                                            offset, bytes.size()));
    }
    return bytes.data() + offset;
}

uint32_t ReadU32(std::span<const uint8_t> bytes, int32_t offset) {
    const uint8_t* p = At(bytes, offset, 4);
    // Assembled by shifts, so the host's byte order does not matter: 00 00 01 02 gives 258.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

uint8_t ReadByteStream::ReadByte(std::span<const uint8_t> bytes, int32_t offset) {
    return *At(bytes, offset, 1);
}

int16_t ReadByteStream::ReadInt16(std::span<const uint8_t> bytes, int32_t offset) {
    const uint8_t* p = At(bytes, offset, 2);
    // The cast restores the sign: FF FE is 65534 as an int and becomes -2.
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

int32_t ReadByteStream::ReadInt32(std::span<const uint8_t> bytes, int32_t offset) {
    return static_cast<int32_t>(ReadU32(bytes, offset));
}

float ReadByteStream::ReadFloat(std::span<const uint8_t> bytes, int32_t offset) {
    return std::bit_cast<float>(ReadU32(bytes, offset));
}

std::string ReadByteStream::ReadString(std::span<const uint8_t> bytes, int32_t offset,
                                       int32_t& count) {
    count = 0;
    // Made unsigned again, since a length from 32768 up would otherwise be negative.
    const auto n = static_cast<uint16_t>(ReadInt16(bytes, offset));
    const uint8_t* text = At(bytes, offset + 2, n);
    std::string out = Utf8::ToValid(std::string_view(reinterpret_cast<const char*>(text), n));
    // Set last, so a throw above leaves 0. It counts bytes consumed, not out.size(), which can
    // differ once invalid UTF-8 is replaced.
    count = n + 2;
    return out;
}

uint8_t ReadByteStream::ReadByte() {
    const uint8_t v = ReadByte(m_bytes, m_cur);
    m_cur += 1;
    return v;
}

int16_t ReadByteStream::ReadInt16() {
    const int16_t v = ReadInt16(m_bytes, m_cur);
    m_cur += 2;
    return v;
}

int32_t ReadByteStream::ReadInt32() {
    const int32_t v = ReadInt32(m_bytes, m_cur);
    m_cur += 4;
    return v;
}

float ReadByteStream::ReadFloat() {
    const float v = ReadFloat(m_bytes, m_cur);
    m_cur += 4;
    return v;
}

std::string ReadByteStream::ReadString() {
    int32_t count = 0;
    std::string v = ReadString(m_bytes, m_cur, count);
    m_cur += count;
    return v;
}

}  // namespace GameNet
