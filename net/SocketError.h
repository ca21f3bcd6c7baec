#pragma once

#include <string>
#include <system_error>

namespace GameNet {

/// A socket error as log lines show it: a name and a number in the Windows Sockets
/// numbering (docs/net.md has the table). Success is 0; an error with no counterpart there
/// is "SocketError" (-1).
struct SocketError {
    const char* name = "Success";
    int number = 0;

    static constexpr int kShutdown = 10058;

    /// The error of a completed socket operation. A receive that ended because the peer
    /// closed its side is Success: it is told apart by its zero byte count.
    static SocketError From(const std::error_code& ec);

    bool isError() const { return number != 0; }
    /// "Name(number)".
    std::string ToString() const;
};

}  // namespace GameNet
