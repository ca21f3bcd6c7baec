/*
 * Translates the error codes of socket and resolver operations into a name and a Windows Sockets
 * number for display. From sorts a code by its category first: errno values go through a switch,
 * while asio's own end-of-file and resolver codes are compared one by one. Whatever matches
 * nothing becomes the generic error -1, so an unknown failure still counts as an error.
 */
#include "net/SocketError.h"

#include <cerrno>

#include <asio/error.hpp>
#include <fmt/format.h>

namespace GameNet {
namespace {

// Takes a plain errno value, so the caller must have checked the category. Several errno values
// may share one result, which makes the mapping impossible to reverse.
SocketError FromErrno(int value) {
    switch (value) {
        case 0:
            return {"Success", 0};
        // Asio completes cancelled operations with this code, for instance those pending when
        // their socket is closed.
        case ECANCELED:
            return {"OperationAborted", 995};
        case EINTR:
            return {"Interrupted", 10004};
        case EACCES:
        case EPERM:
            return {"AccessDenied", 10013};
        case EFAULT:
            return {"Fault", 10014};
        case EINVAL:
            return {"InvalidArgument", 10022};
        case EMFILE:
        case ENFILE:
            return {"TooManyOpenSockets", 10024};
        // EWOULDBLOCK has the same value on Linux, where a case of its own would be a duplicate
        // label and not compile.
        case EAGAIN:
            return {"WouldBlock", 10035};
        case EINPROGRESS:
            return {"InProgress", 10036};
        case EALREADY:
            return {"AlreadyInProgress", 10037};
        case ENOTSOCK:
        case EBADF:
            return {"NotSocket", 10038};
        case EDESTADDRREQ:
            return {"DestinationAddressRequired", 10039};
        case EMSGSIZE:
            return {"MessageSize", 10040};
        case EPROTOTYPE:
            return {"ProtocolType", 10041};
        case ENOPROTOOPT:
            return {"ProtocolOption", 10042};
        case EPROTONOSUPPORT:
            return {"ProtocolNotSupported", 10043};
        case ESOCKTNOSUPPORT:
            return {"SocketNotSupported", 10044};
        case EOPNOTSUPP:
            return {"OperationNotSupported", 10045};
        case EPFNOSUPPORT:
            return {"ProtocolFamilyNotSupported", 10046};
        case EAFNOSUPPORT:
            return {"AddressFamilyNotSupported", 10047};
        case EADDRINUSE:
            return {"AddressAlreadyInUse", 10048};
        case EADDRNOTAVAIL:
            return {"AddressNotAvailable", 10049};
        case ENETDOWN:
            return {"NetworkDown", 10050};
        case ENETUNREACH:
            return {"NetworkUnreachable", 10051};
        case ENETRESET:
            return {"NetworkReset", 10052};
        case ECONNABORTED:
            return {"ConnectionAborted", 10053};
        case ECONNRESET:
            return {"ConnectionReset", 10054};
        case ENOBUFS:
        case ENOMEM:
            return {"NoBufferSpaceAvailable", 10055};
        case EISCONN:
            return {"IsConnected", 10056};
        case ENOTCONN:
            return {"NotConnected", 10057};
        // Both mean "cannot send after the socket was shut down".
        case ESHUTDOWN:
        case EPIPE:
            return {"Shutdown", SocketError::kShutdown};
        case ETIMEDOUT:
            return {"TimedOut", 10060};
        case ECONNREFUSED:
            return {"ConnectionRefused", 10061};
        case EHOSTDOWN:
            return {"HostDown", 10064};
        case EHOSTUNREACH:
            return {"HostUnreachable", 10065};
        default:
            return {"SocketError", -1};
    }
}

}  // namespace

SocketError SocketError::From(const std::error_code& ec) {
    if (!ec) {
        return {};
    }
    // A number means something only within its category, so this test must precede the switch.
    // Errno values can arrive under either the system or the generic category.
    if (ec.category() == asio::error::get_system_category() ||
        ec.category() == std::generic_category()) {
        return FromErrno(ec.value());
    }
    // End of stream belongs to an asio category of its own, so the errno branch above does not
    // catch it. The result equals that of no error at all, and isError() is false for it.
    if (ec == asio::error::eof) {
        return {};
    }
    // The resolver's failures are not errno values either. Comparing with the asio constants
    // checks category and value together, so an equal number from another category cannot match.
    if (ec == asio::error::host_not_found) {
        return {"HostNotFound", 11001};
    }
    if (ec == asio::error::host_not_found_try_again) {
        return {"TryAgain", 11002};
    }
    if (ec == asio::error::no_recovery) {
        return {"NoRecovery", 11003};
    }
    if (ec == asio::error::no_data) {
        return {"NoData", 11004};
    }
    return {"SocketError", -1};
}

std::string SocketError::ToString() const {
    // A refused connection, for example, reads "ConnectionRefused(10061)".
    return fmt::format("{}({})", name, number);
}

}  // namespace GameNet
