#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/ReadByteStream.h"

/// The demo game server's messages (docs/dev-server.md, byte by byte). Each frame body
/// starts with the message id as a 16-bit big-endian number; the fields follow in the
/// client's byte-stream encodings: big-endian numbers, texts as a 16-bit byte count and
/// that many bytes of UTF-8.
enum class DemoMsg : uint16_t {
    LoginRequest = 1,   ///< text user name
    LoginReply = 2,     ///< byte DemoLoginResult, int32 session id (0 unless Ok), text welcome
    EchoRequest = 3,    ///< text
    EchoReply = 4,      ///< text, the request's
    News = 5,           ///< byte index 1..kDemoNewsCount, text
    LogoutRequest = 6,  ///< no fields
    Bye = 7,            ///< text "bye"; the server then closes the connection
    Error = 8,          ///< int16 the refused message id, text reason
};

enum class DemoLoginResult : uint8_t { Ok = 0, BadName = 1, AlreadyLoggedIn = 2 };

/// News messages pushed after a login, one per push interval.
constexpr int kDemoNewsCount = 3;
/// Longest user name a login accepts, in UTF-8 bytes.
constexpr size_t kDemoMaxUserName = 64;

/// Builds one message body, the id first.
class DemoBodyWriter {
public:
    explicit DemoBodyWriter(DemoMsg id);

    DemoBodyWriter& Byte(uint8_t val);
    DemoBodyWriter& Int16(int16_t val);
    DemoBodyWriter& Int32(int32_t val);
    /// Invalid UTF-8 is written as U+FFFD; a text over 65535 bytes is cut at a character
    /// boundary below the limit.
    DemoBodyWriter& Text(std::string_view val);

    const std::vector<uint8_t>& body() const { return m_body; }
    /// The 2-byte big-endian body length, then the body; empty when the body is over 65535
    /// bytes long.
    std::vector<uint8_t> Frame() const;

private:
    int32_t Grow(size_t bytes);

    std::vector<uint8_t> m_body;
};

/// Reads a body's fields in order. A read past the end fails and leaves the reader failed.
class DemoBodyReader {
public:
    explicit DemoBodyReader(std::span<const uint8_t> body) : m_stream(body) {}

    bool Int16(int16_t& val);
    bool Text(std::string& val);
    /// true when every byte was read and no read failed.
    bool Done() const;

private:
    GameNet::ReadByteStream m_stream;
    bool m_failed = false;
};
