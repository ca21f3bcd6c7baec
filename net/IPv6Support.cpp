/*
 * Chooses the address text and the address family for connecting to a host. Text that contains a
 * dotted quad is settled through GetIPv6 without asking the resolver; other text is resolved for
 * IPv6 first and then for IPv4. The outputs start as the host itself with IPv4, so a path that
 * finds nothing better can just return.
 */
#include "net/IPv6Support.h"

#include <exception>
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
    // An empty answer covers both a machine without IPv6 and a name without an IPv6 address;
    // either way IPv4 is tried next.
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

namespace {

bool IsWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Four groups of one to three digits joined by dots from at, the last one ending the word.
bool DottedQuadAt(std::string_view text, size_t at) {
    for (int group = 0; group < 4; ++group) {
        size_t end = at;
        while (end < text.size() && IsDigit(text[end])) {
            ++end;
        }
        if (end == at || end - at > 3) {
            return false;
        }
        if (group == 3) {
            return end == text.size() || !IsWordChar(text[end]);
        }
        if (end == text.size() || text[end] != '.') {
            return false;
        }
        at = end + 1;
    }
    return false;
}

}  // namespace

// A search for \b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b, written out: std::regex reads the
// global locale's character table, which it fills lazily and without a lock on every thread.
bool IPv6Support::IsIPAddress(const std::string& host) {
    for (size_t i = 0; i < host.size(); ++i) {
        if (IsDigit(host[i]) && (i == 0 || !IsWordChar(host[i - 1])) && DottedQuadAt(host, i)) {
            return true;
        }
    }
    return false;
}

std::string IPv6Support::GetIPAddress(const std::string& host, AddressFamily ipType) {
    const bool v6 = ipType == AddressFamily::InterNetworkV6;
    if (host.empty() || (v6 && !OSSupportsIPv6())) {
        return {};
    }
    // The context is never run: it only gives the resolver something to belong to, as the resolve
    // call is synchronous. Passing ec makes a failed lookup a logged, empty result and not an
    // exception.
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
    // A local static is initialized once even when several threads arrive together. The probe
    // socket closes as the lambda returns, and the answer holds for the life of the process.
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
