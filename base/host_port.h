#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

// The one HOST:PORT grammar of every program, read the same wherever an address is given:
//
//   127.0.0.1:5000      an IPv4 address
//   [::1]:5000          an IPv6 address, always in brackets; a bare "::1:5000" is refused with
//                       a message that says so
//   localhost:5000      read as 127.0.0.1
//   broker.example:1883 a host name, where the policy takes names (looked up when connecting)
//   :9470               every IPv4 address, where the policy listens on all of them
//   broker              no port, where the policy lets the program choose it
//
// Loopback means the whole of 127.0.0.0/8, ::1 and localhost. Port 0 ("pick a free one") is
// taken only by a program that listens and may pick one. Each program states its policy once,
// as one of the constants below.
struct HostPortPolicy {
    bool loopbackOnly = false;  // 127.0.0.0/8, ::1 and localhost only
    bool hostNames = false;     // names besides localhost
    bool anyAddress = false;    // ":PORT" for every IPv4 address (0.0.0.0)
    bool portOptional = false;  // HOST alone; the port is then 0, the caller's default
    bool portZero = false;      // port 0: the system picks a free one
};

// The printer server that the host program and the PICL client connect to: on this machine.
inline constexpr HostPortPolicy kPrinterServerAddress = {true, false, false, false, false};
// Where the printer simulator listens: on this machine, any free port with 0.
inline constexpr HostPortPolicy kPrinterServerListen = {true, false, false, false, true};
// The MQTT broker: anywhere, by name or address; its port may be left to the protocol.
inline constexpr HostPortPolicy kBrokerAddress = {false, true, false, true, false};
// Where the metrics page is served: an address of this machine, or all of them with ":PORT".
// Names are not looked up: a service must not wait for a resolver to say where it listens.
inline constexpr HostPortPolicy kMetricsListen = {false, false, true, false, false};
// An SNMP master agent's AgentX port: AgentX has no authentication, so on this machine only;
// its port may be left to the protocol (705).
inline constexpr HostPortPolicy kAgentxMasterAddress = {true, false, false, true, false};

struct HostPort {
    std::string host;  // an IPv4 or IPv6 literal without brackets, or a name
    uint16_t port = 0;

    bool IsIpv6() const { return host.find(':') != std::string::npos; }
    // "127.0.0.1:5000" or "[::1]:5000", as a user would write it back.
    std::string Text() const;
};

// Reads text under policy. The problem is one line naming what (an option, "--tcp") and the
// text: "--tcp needs a port from 1 to 65535, not \"0\"".
Result<HostPort> ParseHostPort(const std::string& what, const std::string& text,
                               const HostPortPolicy& policy);

// A comma-separated list of addresses ("a:1883,b:1883"), each read under policy; an empty
// item or the same address twice is refused.
Result<std::vector<HostPort>> ParseHostPortList(const std::string& what, const std::string& text,
                                                const HostPortPolicy& policy);
// "a:1883, b:1883".
std::string HostPortListText(const std::vector<HostPort>& list);

// An IPv4 address of 127.0.0.0/8 or the IPv6 ::1, as literals.
bool IsLoopbackAddress(const std::string& literal);

// A socket address of a literal host and a port, for bind and connect.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    sockaddr* Get() { return reinterpret_cast<sockaddr*>(&storage); }
    // The port, as a kernel that picked one reports it.
    uint16_t Port() const;
};
// Fails for a host that is no IPv4 or IPv6 literal.
Result<SocketAddress> SocketAddressOf(const HostPort& address);
