/*
 * Encodes and decodes the bodies of the demo game's messages. The writer appends field after field
 * to one buffer and Frame puts the length in front; the reader takes fields in the same order and
 * remembers its first failure, so a caller can read several fields and check at the end with Done.
 */
#include "app/serve/DemoGameProtocol.h"

#include <exception>

#include "net/WriteByteStream.h"
#include "util/Utf8.h"

using GameNet::WriteByteStream;

namespace {

constexpr size_t kMaxText = 65535;

// Backs off from the limit to the start of a UTF-8 character.
std::string_view CutText(std::string_view text) {
    if (text.size() <= kMaxText) {
        return text;
    }
    size_t end = kMaxText;
    // Continuation bytes have the bits 10xxxxxx. If a three-byte character starts at 65534, the
    // byte at 65535 is a continuation, so the cut moves back to 65534 and drops the character
    // whole.
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace

DemoBodyWriter::DemoBodyWriter(DemoMsg id) {
    Int16(static_cast<int16_t>(id));
}

// Makes the room first and returns the offset where it begins: Int32 on a 2-byte body grows it to
// 6 and writes at 2.
int32_t DemoBodyWriter::Grow(size_t bytes) {
    const auto at = static_cast<int32_t>(m_body.size());
    m_body.resize(m_body.size() + bytes);
    return at;
}

DemoBodyWriter& DemoBodyWriter::Byte(uint8_t val) {
    const int32_t at = Grow(1);
    WriteByteStream::WriteByte(m_body, val, at);
    return *this;
}

DemoBodyWriter& DemoBodyWriter::Int16(int16_t val) {
    const int32_t at = Grow(2);
    WriteByteStream::WriteInt16(m_body, val, at);
    return *this;
}

DemoBodyWriter& DemoBodyWriter::Int32(int32_t val) {
    const int32_t at = Grow(4);
    WriteByteStream::WriteInt32(m_body, val, at);
    return *this;
}

DemoBodyWriter& DemoBodyWriter::Text(std::string_view val) {
    // Sized from the text as it will be written, so the static write fills exactly the room.
    const std::string valid = Utf8::ToValid(val);
    // A view into valid, which must outlive it. The cut comes after the repair because replacement
    // characters can lengthen the text.
    const std::string_view text = CutText(valid);
    const int32_t at = Grow(2 + text.size());
    WriteByteStream::WriteString(m_body, text, at);
    return *this;
}

std::vector<uint8_t> DemoBodyWriter::Frame() const {
    // A text of 65535 bytes passes CutText, but with its count and the message id the body has
    // 65539 and gives no frame, so callers must expect an empty result.
    if (m_body.size() > 0xFFFF) {
        return {};
    }
    std::vector<uint8_t> frame(2 + m_body.size());
    // The cast keeps the bits: 40000 becomes -25536, whose two bytes are still 9C 40.
    WriteByteStream::WriteInt16(frame, static_cast<int16_t>(m_body.size()), 0);
    std::copy(m_body.begin(), m_body.end(), frame.begin() + 2);
    return frame;
}

bool DemoBodyReader::Int16(int16_t& val) {
    // Cleared first, so a failed read never leaves an old value behind.
    val = 0;
    if (m_failed) {
        return false;
    }
    // The stream reports a read past the end by throwing; here that becomes false, and later reads
    // fail without touching the stream.
    try {
        val = m_stream.ReadInt16();
        return true;
    } catch (const std::exception&) {
        m_failed = true;
        return false;
    }
}

bool DemoBodyReader::Text(std::string& val) {
    val.clear();
    if (m_failed) {
        return false;
    }
    try {
        val = m_stream.ReadString();
        return true;
    } catch (const std::exception&) {
        m_failed = true;
        return false;
    }
}

bool DemoBodyReader::Done() const {
    return !m_failed && static_cast<size_t>(m_stream.cur()) == m_stream.bytes().size();
}
