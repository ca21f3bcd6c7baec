#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include <httplib.h>

/// cpp-httplib's view of one accepted connection: reads wait for bytes at most the read
/// timeout, writes for room at most the write timeout, and small reads come from a buffer
/// (the request parser reads its lines a byte at a time).
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(socket_t sock, std::chrono::microseconds readTimeout,
                     std::chrono::microseconds writeTimeout);

    bool is_readable() const override;
    /// Room to write within the write timeout, and the peer has not closed its side.
    bool is_writable() const override;
    /// Bytes read, 0 when the peer closed, -1 on an error or when the read timeout passed.
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_sock; }

    /// Bytes read ahead and not taken yet: a next request sent before this answer.
    bool buffered() const { return m_begin < m_end; }

private:
    socket_t m_sock;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    std::array<char, 4096> m_buffer{};
    size_t m_begin = 0;
    size_t m_end = 0;
};
