/*
 * Sorts the ways an MQTT connection can fail into ConnectionFailure causes and words: RefusalOf
 * reads a broker's CONNACK code, ReachFailureOf reads a mosquitto error and, for system errors,
 * the saved errno, and Text renders a cause with its detail.
 */
#include "fleet/connection_failure.h"

#include <errno.h>
#include <mosquitto.h>

#include <cstring>

namespace {

// MQTT 3.1.1's CONNACK return codes.
constexpr int kV311BadVersion = 1;
// The 3.1.1 codes (1 to 5) and the MQTT 5 codes below (all above 128) do not overlap, so RefusalOf
// can take either kind in one switch.
constexpr int kV311IdRejected = 2;
constexpr int kV311Unavailable = 3;
constexpr int kV311BadCredentials = 4;
constexpr int kV311NotAuthorised = 5;
// MQTT 5's CONNACK reason codes that a reader must tell apart.
constexpr int kV5UnsupportedVersion = 132;
constexpr int kV5BadCredentials = 134;
constexpr int kV5NotAuthorised = 135;
constexpr int kV5Unavailable = 136;
constexpr int kV5Busy = 137;
constexpr int kV5RateExceeded = 159;

}  // namespace

std::string ReasonCodeText(int code) {
    // When the library gives no words, only the number is written, as in "reason code 200".
    const char* words = mosquitto_reason_string(code);
    return "reason code " + std::to_string(code) +
           (words == nullptr ? std::string() : std::string(": ") + words);
}

std::string ConnectionFailure::Text() const {
    std::string text;
    switch (cause) {
        case Cause::BadVersion:
            text = "bad protocol version: the broker does not speak it";
            break;
        case Cause::BadCredentials:
            text = "bad user name or password";
            break;
        case Cause::NotAuthorised:
            text = "not authorised";
            break;
        case Cause::Unavailable:
            text = "server unavailable";
            break;
        case Cause::Refused:
            text = "refused";
            break;
        // The three TLS causes share one heading; their detail is what tells name, date and other
        // failures apart.
        case Cause::Tls:
        case Cause::TlsName:
        case Cause::TlsDates:
            text = "TLS failure";
            break;
        case Cause::TlsExpected:
            text = "the broker expects TLS";
            break;
        case Cause::NameLookup:
            text = "DNS: the name does not resolve";
            break;
        case Cause::ConnectionRefused:
            text = "connection refused: nothing listens there";
            break;
        case Cause::TimedOut:
            text = "timed out";
            break;
        case Cause::Unreachable:
            text = "unreachable";
            break;
        case Cause::Closed:
            text = "the broker closed the connection before it answered";
            break;
        case Cause::Other:
            text = "failed";
            break;
    }
    // Any detail follows in parentheses: TimedOut with "no answer within the keep-alive" reads
    // "timed out (no answer within the keep-alive)".
    return detail.empty() ? text : text + " (" + detail + ")";
}

ConnectionFailure RefusalOf(int code) {
    switch (code) {
        case kV311BadVersion:
        case kV5UnsupportedVersion:
            return {ConnectionFailure::Cause::BadVersion, ""};
        case kV311BadCredentials:
        case kV5BadCredentials:
            return {ConnectionFailure::Cause::BadCredentials, ""};
        case kV311NotAuthorised:
        case kV5NotAuthorised:
            return {ConnectionFailure::Cause::NotAuthorised, ""};
        case kV311Unavailable:
        case kV5Unavailable:
            return {ConnectionFailure::Cause::Unavailable, ""};
        // Busy and rate-limited refusals count as unavailable but keep their reason text, so they
        // can be told apart from kV5Unavailable.
        case kV5Busy:
        case kV5RateExceeded:
            return {ConnectionFailure::Cause::Unavailable, ReasonCodeText(code)};
        case kV311IdRejected:
            return {ConnectionFailure::Cause::Refused, "the client id was rejected"};
        default:
            break;
    }
    // Any other code is a refusal named only by its number and the library's words.
    return {ConnectionFailure::Cause::Refused, ReasonCodeText(code)};
}

ConnectionFailure ReachFailureOf(int mosquittoError, int savedErrno,
                                 const ConnectionFailure& tlsVerdict) {
    using Cause = ConnectionFailure::Cause;
    // The mosquitto error is read first; savedErrno is looked at only for MOSQ_ERR_ERRNO.
    switch (mosquittoError) {
        case MOSQ_ERR_EAI:
            return {Cause::NameLookup, ""};
        case MOSQ_ERR_TLS:
        case MOSQ_ERR_TLS_HANDSHAKE:
            // TLS errors return the caller's tlsVerdict unchanged; this function does not look at
            // the certificate itself.
            return tlsVerdict;
        case MOSQ_ERR_KEEPALIVE:
            return {Cause::TimedOut, "no answer within the keep-alive"};
        case MOSQ_ERR_CONN_LOST:
        case MOSQ_ERR_NO_CONN:
            return {Cause::Closed, ""};
        case MOSQ_ERR_CONN_REFUSED:
            return {Cause::Refused, ""};
        case MOSQ_ERR_PROTOCOL:
        case MOSQ_ERR_MALFORMED_PACKET:
            // Protocol and malformed-packet errors mean the peer did not answer as an MQTT broker;
            // the library's words are kept after that note.
            return {Cause::Other, "the broker's reply is not MQTT: " +
                                      std::string(mosquitto_strerror(mosquittoError))};
        case MOSQ_ERR_ERRNO:
            break;
        default:
            return {Cause::Other, mosquitto_strerror(mosquittoError)};
    }
    switch (savedErrno) {
        case ECONNREFUSED:
            return {Cause::ConnectionRefused, ""};
        case ETIMEDOUT:
            return {Cause::TimedOut, ""};
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
            // The four unreachable errnos keep their system text, so the log shows which one it
            // was.
            return {Cause::Unreachable, std::strerror(savedErrno)};
        case ECONNRESET:
        case EPIPE:
            return {Cause::Closed, ""};
        default:
            break;
    }
    // Any other errno falls back to Other with its system text.
    return {Cause::Other, std::strerror(savedErrno)};
}
