/*
 * Parses and formats the ADDRESS:PORT of the metrics listener. The host is checked with inet_pton
 * only, so no name is ever resolved.
 */
#include "metrics/listen_address.h"

#include <arpa/inet.h>

std::string ListenAddress::Text() const {
    return (IsIpv6() ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool ParseListenAddress(const std::string& option, const std::string& text, ListenAddress* address,
                        std::string* problem) {
    // The last colon splits host from port, so the colons inside "[::1]:9464" stay in the host.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        *problem = option + " needs ADDRESS:PORT, not \"" + text + "\"";
        return false;
    }
    std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    bool bracketed = false;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        bracketed = true;
    }
    // An empty host, as in ":9464", means 0.0.0.0. An empty "[]" stays empty and fails below,
    // since it is no IPv6 literal.
    if (host.empty() && !bracketed) host = "0.0.0.0";
    if (host == "localhost") host = "127.0.0.1";
    unsigned char bytes[16];
    const bool ipv6 = bracketed && ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
    const bool ipv4 = !bracketed && ::inet_pton(AF_INET, host.c_str(), bytes) == 1;
    if (!ipv4 && !ipv6) {
        *problem = option +
                   " needs an IPv4 address, an IPv6 address in brackets or localhost, "
                   "not \"" +
                   text.substr(0, colon) + "\"";
        return false;
    }
    unsigned long port = 0;
    // Allowing at most five digits keeps stoul from throwing or overflowing. "99999" still passes
    // this test and is refused by the range check.
    const bool digits = !portText.empty() && portText.size() <= 5 &&
                        portText.find_first_not_of("0123456789") == std::string::npos;
    if (digits) port = std::stoul(portText);
    if (!digits || port == 0 || port > 65535) {
        *problem = option + " needs a port from 1 to 65535, not \"" + portText + "\"";
        return false;
    }
    address->host = host;
    address->port = static_cast<uint16_t>(port);
    return true;
}
