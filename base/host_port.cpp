#include "base/host_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/decimal_number.h"

namespace {

bool IsIpv4Literal(const std::string& text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool IsIpv6Literal(const std::string& text) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// What the policy takes, for messages: "HOST:PORT or [IPV6]:PORT".
std::string Form(const HostPortPolicy& policy) {
    // localhost is a name too, so a loopback policy asks for a HOST.
    const std::string host = policy.hostNames || policy.loopbackOnly ? "HOST" : "ADDRESS";
    const std::string port = policy.portOptional ? "[:PORT]" : ":PORT";
    return host + port + " or [IPV6]" + port;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

std::string HostPort::Text() const {
    return (IsIpv6() ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Result<std::vector<HostPort>> ParseHostPortList(const std::string& what, const std::string& text,
                                                const HostPortPolicy& policy) {
    std::vector<HostPort> list;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        if (item.empty()) {
            return Fail(what + " has an empty address in \"" + text +
                        "\"; separate addresses with single commas");
        }
        Result<HostPort> address = ParseHostPort(what, item, policy);
        if (!address) return address.Forward();
        for (const HostPort& earlier : list) {
            if (earlier.host == address->host && earlier.port == address->port) {
                return Fail(what + " names " + item + " twice");
            }
        }
        list.push_back(std::move(address).Value());
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return list;
}

std::string HostPortListText(const std::vector<HostPort>& list) {
    std::string text;
    for (const HostPort& address : list) text += (text.empty() ? "" : ", ") + address.Text();
    return text;
}

bool IsLoopbackAddress(const std::string& literal) {
    in_addr v4{};
    if (::inet_pton(AF_INET, literal.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, literal.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

Result<HostPort> ParseHostPort(const std::string& what, const std::string& text,
                               const HostPortPolicy& policy) {
    std::string host;
    std::string portText;
    bool hasPort = false;
    bool bracketed = false;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
            return Fail(what + " needs " + Form(policy) + ", not " + Quoted(text));
        }
        host = text.substr(1, close - 1);
        bracketed = true;
        hasPort = close + 1 < text.size();
        if (hasPort) portText = text.substr(close + 2);
    } else if (const size_t colon = text.find(':'); colon != std::string::npos) {
        if (text.find(':', colon + 1) != std::string::npos) {
            return Fail(what + ": an IPv6 address is written in brackets, [ADDRESS]:PORT, not " +
                        Quoted(text));
        }
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        hasPort = true;
    } else {
        host = text;
    }
    if (!hasPort && !policy.portOptional) {
        return Fail(what + " needs " + Form(policy) + ", not " + Quoted(text));
    }
    const std::string written = bracketed ? "[" + host + "]" : host;
    if (bracketed && !IsIpv6Literal(host)) {
        return Fail(what + " needs an IPv6 address in brackets, not " + Quoted(written));
    }
    if (host.empty() && !bracketed) {
        if (!policy.anyAddress) {
            return Fail(what + " needs a host name or address, not " + Quoted(text));
        }
        host = "0.0.0.0";
    }
    if (host == "localhost") host = "127.0.0.1";
    const bool literal = bracketed || IsIpv4Literal(host);
    if (policy.loopbackOnly && (!literal || !IsLoopbackAddress(host))) {
        return Fail(what +
                    " takes a loopback address only (127.0.0.0/8, [::1] or localhost), not " +
                    Quoted(written));
    }
    if (!literal && !policy.hostNames) {
        return Fail(what +
                    " needs an IPv4 address, an IPv6 address in brackets or localhost, not " +
                    Quoted(written));
    }
    HostPort address;
    address.host = host;
    if (hasPort) {
        const uint64_t least = policy.portZero ? 0 : 1;
        const Result<uint64_t> port = ParseDecimal(portText, least, 65535);
        if (!port) {
            return Fail(what + " needs a port from " + std::to_string(least) + " to 65535, not " +
                        Quoted(portText));
        }
        address.port = static_cast<uint16_t>(port.Value());
    }
    return address;
}

uint16_t SocketAddress::Port() const {
    if (family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

Result<SocketAddress> SocketAddressOf(const HostPort& address) {
    SocketAddress result;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&result.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
    if (::inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(address.port);
        result.length = sizeof(sockaddr_in);
        result.family = AF_INET;
    } else if (::inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(address.port);
        result.length = sizeof(sockaddr_in6);
        result.family = AF_INET6;
    } else {
        return Fail(Quoted(address.host) + " is no IPv4 or IPv6 address");
    }
    return result;
}
