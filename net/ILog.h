#pragma once

#include <cstdint>
#include <string>

namespace GameNet {

/// Where a transport writes its lines, each with the hash code of its current socket
/// (0 when it has none). Called from any thread, inside TcpSocket::Locker.
class ILog {
public:
    virtual ~ILog() = default;
    virtual void Log(int32_t socketHashCode, const std::string& msg) = 0;
    virtual void LogWarn(int32_t socketHashCode, const std::string& msg) = 0;
    virtual void LogError(int32_t socketHashCode, const std::string& msg) = 0;
};

}  // namespace GameNet
