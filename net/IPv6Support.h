#pragma once

#include <string>

namespace GameNet {

/// Address families in the numbering the host uses for them.
enum class AddressFamily : int { InterNetwork = 2, InterNetworkV6 = 23 };

/// Turns the host text a script gives into an address text and the family of the socket
/// to open for it: a numeric IPv4 address is kept; a name goes through the system's
/// resolver, preferring an IPv6 address when this machine can open IPv6 sockets. Failures
/// are logged and leave the host text with the IPv4 family; nothing throws. The resolver
/// blocks the calling thread.
class IPv6Support {
public:
    static void DetectHost(const std::string& host, std::string& newHost, AddressFamily& ipType);
    /// True when four dot-separated groups of 1 to 3 digits, on word boundaries, occur
    /// anywhere in host.
    static bool IsIPAddress(const std::string& host);
    /// The text form of the first address of that family the resolver gives for host;
    /// empty when there is none, host is empty, or IPv6 is asked for and unsupported.
    static std::string GetIPAddress(const std::string& host, AddressFamily ipType);
    /// "address&&kind"; the kind is always ipv4 on the devices served, so host comes back
    /// with "&&ipv4".
    static std::string GetIPv6(const std::string& host);
    /// Whether an IPv6 socket can be opened here. Checked once.
    static bool OSSupportsIPv6();
};

}  // namespace GameNet
