#pragma once

#include <string>

// Why one attempt to reach an MQTT broker failed, in words a plant's network admin can act on.
struct ConnectionFailure {
    enum class Cause {
        BadVersion,         // the broker does not speak the protocol version tried
        BadCredentials,     // bad user name or password
        NotAuthorised,      // the broker's access rules refuse this client
        Unavailable,        // the broker said it cannot serve now (unavailable, busy, ...)
        Refused,            // the broker refused for another reason it named
        Tls,                // the TLS handshake failed (an authority --mqtt-cafile lacks, ...)
        TlsName,            // the broker's certificate is for other names or addresses
        TlsDates,           // the broker's certificate has expired, or is not valid yet
        TlsExpected,        // a plain connection to a port that speaks TLS
        NameLookup,         // the broker's name does not resolve
        ConnectionRefused,  // nothing listens at the address
        TimedOut,           // no answer in time
        Unreachable,        // no route to the broker's network
        Closed,             // the broker closed the connection before it answered
        Other,
    };
    Cause cause = Cause::Other;
    // What the broker or the system said besides, in words ("reason code 138: banned",
    // "self-signed certificate"); may be empty.
    std::string detail;

    // "bad user name or password", "TLS failure (the broker's certificate: hostname mismatch:
    // it names DNS:broker.plant.example, not mqtt.plant.example)", ...
    std::string Text() const;
    bool operator==(const ConnectionFailure& other) const {
        return cause == other.cause && detail == other.detail;
    }
    bool operator!=(const ConnectionFailure& other) const { return !(*this == other); }
};

// A refusal in the broker's CONNACK, as libmosquitto's connect callback hands its code: MQTT
// 3.1.1's return codes below 128 (a broker that does not speak MQTT 5 answers in those), MQTT
// 5's reason codes from 128.
ConnectionFailure RefusalOf(int code);

// An attempt that ended before any CONNACK: libmosquitto's error code, the errno it left, and
// what the TLS layer made of the handshake (a Tls cause of some kind, the detail empty when it
// said nothing).
ConnectionFailure ReachFailureOf(int mosquittoError, int savedErrno,
                                 const ConnectionFailure& tlsVerdict);

// An MQTT 5 reason code with the library's words for it: "reason code 135: Not authorized".
std::string ReasonCodeText(int code);
