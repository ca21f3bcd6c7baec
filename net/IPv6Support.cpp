#include "net/IPv6Support.h"

#include <exception>
#include <regex>
#include <string_view>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "engine/log/Log.h"

namespace GameNet {

void IPv6Support::DetectHost(const std::string& host, std::string& newHost, AddressFamily& ipType) {
    newHost = host;
    ipType = AddressFamily::InterNetwork;
    if (IsIPAddress(host)) {
        try {
            const std::string answer = GetIPv6(host);
            if (answer.empty()) {
                return;
            }
            const size_t split = answer.find("&&");
            if (split == std::string::npos) {
                return;
            }
            const std::string_view kind = std::string_view(answer).substr(split + 2);
            if (kind.substr(0, kind.find("&&")) != "ipv6") {
                return;
            }
            newHost = answer.substr(0, split);
            ipType = AddressFamily::InterNetworkV6;
        } catch (const std::exception& e) {
            newHost = host;
            ipType = AddressFamily::InterNetwork;
            engine::Log::Error("IPv6Support.DetectIP(ip) failed: {}\n{}", host, e.what());
        }
        return;
    }
    if (std::string a = GetIPAddress(host, AddressFamily::InterNetworkV6); !a.empty()) {
        newHost = std::move(a);
        ipType = AddressFamily::InterNetworkV6;
        return;
    }
    if (std::string b = GetIPAddress(host, AddressFamily::InterNetwork); !b.empty()) {
        newHost = std::move(b);
        return;
    }
    engine::Log::Error("IPv6Support.DetectIP(domain) failed: {}\n{}", host, "unknown host");
}

bool IPv6Support::IsIPAddress(const std::string& host) {
    static const std::regex kIPv4(R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)");
    return std::regex_search(host, kIPv4);
}

std::string IPv6Support::GetIPAddress(const std::string& host, AddressFamily ipType) {
    const bool v6 = ipType == AddressFamily::InterNetworkV6;
    if (host.empty() || (v6 && !OSSupportsIPv6())) {
        return {};
    }
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    asio::error_code ec;
    // No flags: "address configured" would hide ::1 on machines whose only IPv6 address is
    // the loopback one.
    const auto results = resolver.resolve(host, "", asio::ip::resolver_base::flags(), ec);
    if (ec) {
        engine::Log::Error("GetIPAddress error: {}", ec.message());
        return {};
    }
    for (const auto& entry : results) {
        const asio::ip::address address = entry.endpoint().address();
        if (address.is_v6() == v6) {
            return address.to_string();
        }
    }
    return {};
}

std::string IPv6Support::GetIPv6(const std::string& host) {
    return host + "&&ipv4";
}

bool IPv6Support::OSSupportsIPv6() {
    static const bool supported = [] {
        asio::io_context io;
        asio::ip::tcp::socket probe(io);
        asio::error_code ec;
        probe.open(asio::ip::tcp::v6(), ec);
        return !ec;
    }();
    return supported;
}

}  // namespace GameNet
