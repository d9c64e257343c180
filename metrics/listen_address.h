#pragma once

#include <cstdint>
#include <string>

// Where the metrics page is served: an address of this machine and a port.
struct ListenAddress {
    std::string host;  // an IPv4 or IPv6 literal, as inet_pton reads it
    uint16_t port = 0;

    // "127.0.0.1:9464" or "[::1]:9464", for messages.
    std::string Text() const;
    bool IsIpv6() const { return host.find(':') != std::string::npos; }
};

// ADDRESS:PORT with ADDRESS an IPv4 literal, an IPv6 literal in brackets, "localhost"
// (127.0.0.1), or nothing (":9464", every IPv4 address); PORT from 1 to 65535. Names are not
// looked up: a service must not wait for a resolver to say where it listens. False with a
// one-line *problem naming option.
bool ParseListenAddress(const std::string& option, const std::string& text, ListenAddress* address,
                        std::string* problem);
