/*
 * Checks how GameNet::IPv6Support tells address literals from names and how it turns a host into
 * an address and a family. The expected answers for fixed literals are written out, while those
 * for localhost come from FirstAddress, which asks the system resolver directly, so the test holds
 * on machines with and without IPv6. A log capture lives through the DetectHost tests, because a
 * failed lookup is judged by its log lines as well as by its results.
 */
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include "net/IPv6Support.h"
#include "tests/support/LogCapture.h"

using GameNet::AddressFamily;
using GameNet::IPv6Support;

namespace {

TEST(NetIPv6Support, IPv4PatternIsSearchedOnWordBoundaries) {
    struct Case {
        const char* host;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"192.168.1.10", true},
        {"127.0.0.1", true},
        {"server 1.2.3.4", true},  // anywhere in the text
        {"1.2.3.4.5", true},       // the first four groups end on a boundary
        {"256.999.0.1", true},     // digits only, no range check
        {"x1.2.3.4y", false},      // no boundary around the digits
        {"1234.1.1.1", false},
        {"1.2.3", false},
        {"::1", false},
        {"localhost", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IPv6Support::IsIPAddress(c.host), c.matches) << c.host;
    }
}

// What the system's resolver answers for a name, independently of the code under test.
std::string FirstAddress(const char* host, int family) {
    addrinfo hints{};
    hints.ai_family = family;
    addrinfo* list = nullptr;
    // A failed lookup gives an empty string, which the localhost case below reads as "no address
    // in this family".
    if (getaddrinfo(host, nullptr, &hints, &list) != 0) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    // The address bytes lie at a different offset in each sockaddr type, so the cast has to follow
    // the family that was asked for.
    const void* raw =
        family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(list->ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr);
    // raw points into the resolver's list, so the text has to be made before the list is freed.
    inet_ntop(family, raw, text, sizeof text);
    freeaddrinfo(list);
    return text;
}

TEST(NetIPv6Support, DetectHostKeepsIPv4LiteralsAndResolvesNames) {
    testsupport::LogCapture log;
    struct Case {
        std::string host;
        std::string newHost;
        AddressFamily family;
    };
    std::vector<Case> cases = {
        {"192.168.1.10", "192.168.1.10", AddressFamily::InterNetwork},
        {"127.0.0.1", "127.0.0.1", AddressFamily::InterNetwork},
    };
    if (IPv6Support::OSSupportsIPv6()) {
        cases.push_back({"::1", "::1", AddressFamily::InterNetworkV6});
    }
    // localhost: its IPv6 address when it has one and IPv6 works here, else its IPv4 one.
    const std::string v6 = IPv6Support::OSSupportsIPv6() ? FirstAddress("localhost", AF_INET6) : "";
    // An empty v6 stands both for a system without IPv6 and for a localhost without such an
    // address; either way the IPv4 answer is expected.
    cases.push_back(v6.empty() ? Case{"localhost", FirstAddress("localhost", AF_INET),
                                      AddressFamily::InterNetwork}
                               : Case{"localhost", v6, AddressFamily::InterNetworkV6});
    for (const Case& c : cases) {
        // Both outputs start with wrong values, so a DetectHost that left them untouched would
        // fail the IPv4 cases on the family and the others on the text.
        std::string newHost = "stale";
        AddressFamily family = AddressFamily::InterNetworkV6;
        IPv6Support::DetectHost(c.host, newHost, family);
        EXPECT_EQ(newHost, c.newHost) << c.host;
        EXPECT_EQ(family, c.family) << c.host;
    }
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST(NetIPv6Support, UnknownNameKeepsTheNameWithIPv4AndLogs) {
    testsupport::LogCapture log;
    std::string newHost;
    AddressFamily family = AddressFamily::InterNetworkV6;
    IPv6Support::DetectHost("no-such-host.invalid", newHost, family);
    EXPECT_EQ(newHost, "no-such-host.invalid");
    EXPECT_EQ(family, AddressFamily::InterNetwork);
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "IPv6Support.DetectIP(domain) failed: no-such-host.invalid\n"
                             "unknown host"));
    // rfind with position 0 matches at the very start only, which makes it a prefix test.
    size_t resolverErrors = 0;
    for (const auto& line : log.lines()) {
        resolverErrors += line.message.rfind("GetIPAddress error: ", 0) == 0 ? 1 : 0;
    }
    // The number of lookups tried before giving up is left open; one logged resolver error is
    // enough.
    EXPECT_GE(resolverErrors, 1u);
}

TEST(NetIPv6Support, GetIPAddressAnswersOnlyTheAskedFamily) {
    EXPECT_EQ(IPv6Support::GetIPAddress("127.0.0.1", AddressFamily::InterNetwork), "127.0.0.1");
    // A literal of the other family is not converted: the answer is empty.
    EXPECT_EQ(IPv6Support::GetIPAddress("127.0.0.1", AddressFamily::InterNetworkV6), "");
    EXPECT_EQ(IPv6Support::GetIPAddress("::1", AddressFamily::InterNetwork), "");
    EXPECT_EQ(IPv6Support::GetIPAddress("", AddressFamily::InterNetwork), "");
    EXPECT_EQ(IPv6Support::GetIPv6("10.0.0.1"), "10.0.0.1&&ipv4");
    // The values are fixed numbers of their own: 23 is not Linux's AF_INET6, so a cast to a system
    // family would not work.
    EXPECT_EQ(static_cast<int>(AddressFamily::InterNetwork), 2);
    EXPECT_EQ(static_cast<int>(AddressFamily::InterNetworkV6), 23);
}

}  // namespace
