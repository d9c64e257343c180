// What a broker's reply to CONNECT makes of an attempt, as the host's client sees it: a fake
// broker on loopback answers each CONNECT with bytes of the test's choosing, and the client's
// handlers say what they understood and where the next attempt goes.
#include "fleet/connection_failure.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleet/mosquitto_client.h"
#include "fleet/reason_throttle.h"

namespace {

using namespace std::chrono_literals;
using Cause = ConnectionFailure::Cause;

// A listener that answers every connection with reply, then closes, and notes the protocol
// level of each CONNECT (5 for MQTT 5, 4 for 3.1.1).
class FakeBroker {
  public:
    explicit FakeBroker(std::string reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeBroker() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (thread_.joinable()) thread_.join();
    }
    uint16_t Port() const { return port_; }
    // The protocol levels of the CONNECTs so far, once count came (or after a while).
    std::vector<int> Levels(size_t count) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, 10s, [&] { return levels_.size() >= count; });
        return levels_;
    }

  private:
    void Serve() {
        for (;;) {
            const int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0) return;
            // CONNECT: fixed header, remaining length, "\0\4MQTT", then the level.
            unsigned char head[16] = {};
            size_t got = 0;
            while (got < 10) {
                const ssize_t n = ::read(peer, head + got, 10 - got);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            // A client that got no answer asks whether TLS is spoken here: no CONNECT, that.
            if (got == 10 && head[0] == 0x10 && std::memcmp(head + 4, "MQTT", 4) == 0) {
                std::lock_guard<std::mutex> hold(lock_);
                // One byte of remaining length for a CONNECT this small.
                levels_.push_back(head[8]);
            }
            changed_.notify_all();
            if (!reply_.empty()) (void)!::write(peer, reply_.data(), reply_.size());
            std::this_thread::sleep_for(50ms);
            ::close(peer);
        }
    }

    const std::string reply_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int> levels_;
};

// The first failure a client told, and where it said the next attempt goes.
struct Told {
    bool came = false;
    MosquittoClient::Attempt attempt;
    ConnectionFailure failure;
    MosquittoClient::Next next;
};

// whileRunning runs once the failure came, before the client stops.
Told FirstFailure(uint16_t port, MqttProtocol protocol, std::vector<HostPort> more = {},
                  const std::function<void()>& whileRunning = {}) {
    std::mutex lock;
    std::condition_variable changed;
    Told told;
    MosquittoClient::Handlers handlers;
    handlers.failed = [&](const MosquittoClient::Attempt& attempt, const ConnectionFailure& failure,
                          const MosquittoClient::Next& next) {
        std::lock_guard<std::mutex> hold(lock);
        if (told.came) return;
        told = Told{true, attempt, failure, next};
        changed.notify_all();
    };
    MosquittoClient client("connection-failure-test", handlers);
    std::vector<HostPort> brokers = {HostPort{"127.0.0.1", port}};
    brokers.insert(brokers.end(), more.begin(), more.end());
    EXPECT_TRUE(client.Connect(brokers, protocol).Ok());
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, 10s, [&] { return told.came; });
    }
    if (whileRunning) whileRunning();
    client.Disconnect();
    return told;
}

// MQTT 3.1.1's CONNACK with a return code; MQTT 5's with a reason code and no properties.
std::string Connack311(char code) {
    return std::string("\x20\x02\x00", 3) + code;
}
std::string Connack5(unsigned char code) {
    return std::string("\x20\x03\x00", 3) + static_cast<char>(code) + std::string(1, '\0');
}

TEST(ConnectionFailureTest, EveryReplyToConnectIsToldInWords) {
    const struct {
        const char* what;
        std::string reply;
        MqttProtocol protocol;
        Cause cause;
        const char* text;
    } cases[] = {
        {"3.1.1 bad version, MQTT 5 only", Connack311(1), MqttProtocol::V5, Cause::BadVersion,
         "bad protocol version: the broker does not speak it"},
        {"MQTT 5 unsupported version", Connack5(132), MqttProtocol::V5, Cause::BadVersion,
         "bad protocol version"},
        {"3.1.1 bad user name or password", Connack311(4), MqttProtocol::V311,
         Cause::BadCredentials, "bad user name or password"},
        {"MQTT 5 bad user name or password", Connack5(134), MqttProtocol::V5, Cause::BadCredentials,
         "bad user name or password"},
        {"3.1.1 not authorised", Connack311(5), MqttProtocol::V311, Cause::NotAuthorised,
         "not authorised"},
        {"MQTT 5 not authorised", Connack5(135), MqttProtocol::V5, Cause::NotAuthorised,
         "not authorised"},
        {"3.1.1 server unavailable", Connack311(3), MqttProtocol::V311, Cause::Unavailable,
         "server unavailable"},
        {"MQTT 5 server busy", Connack5(137), MqttProtocol::V5, Cause::Unavailable,
         "server unavailable (reason code 137"},
        {"3.1.1 client id rejected", Connack311(2), MqttProtocol::V311, Cause::Refused,
         "refused (the client id was rejected)"},
        {"MQTT 5 banned", Connack5(138), MqttProtocol::V5, Cause::Refused,
         "refused (reason code 138"},
        {"closed without a word", "", MqttProtocol::V5, Cause::Closed,
         "the broker closed the connection before it answered"},
        {"a CONNACK cut short", std::string("\x20\x03\x00", 3), MqttProtocol::V5, Cause::Closed,
         "closed the connection"},
        // Read as the start of a long packet that never ends.
        {"an HTTP server", "HTTP/1.1 400 Bad Request\r\n\r\n", MqttProtocol::V5, Cause::Closed,
         "closed the connection"},
        {"a reserved packet type", std::string("\x00\x00", 2), MqttProtocol::V5, Cause::Other,
         "the broker's reply is not MQTT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBroker broker(c.reply);
        ASSERT_NE(broker.Port(), 0);
        const Told told = FirstFailure(broker.Port(), c.protocol);
        ASSERT_TRUE(told.came);
        EXPECT_EQ(told.failure.cause, c.cause) << told.failure.Text();
        EXPECT_NE(told.failure.Text().find(c.text), std::string::npos) << told.failure.Text();
        EXPECT_EQ(told.attempt.mqtt5, c.protocol != MqttProtocol::V311);
        // A single broker: the next attempt goes to it again, in the same version.
        EXPECT_FALSE(told.next.otherBroker);
        EXPECT_FALSE(told.next.otherVersion);
    }
}

// Auto: a broker that refuses MQTT 5, or hangs up on it without a word as RabbitMQ's MQTT
// plugin does, is tried again at once with 3.1.1; any other refusal is not.
TEST(ConnectionFailureTest, AutoFallsBackTo311OnAVersionRefusalOrSilence) {
    for (const std::string& refusal : {Connack311(1), Connack5(132), std::string()}) {
        FakeBroker broker(refusal);
        std::vector<int> levels;
        const Told told =
            FirstFailure(broker.Port(), MqttProtocol::Auto, {}, [&] { levels = broker.Levels(2); });
        ASSERT_TRUE(told.came);
        EXPECT_TRUE(told.attempt.mqtt5);
        EXPECT_TRUE(told.next.otherVersion);
        EXPECT_FALSE(told.next.attempt.mqtt5);
        EXPECT_EQ(levels, (std::vector<int>{5, 4}));
    }
    FakeBroker notAuthorised(Connack5(135));
    const Told told = FirstFailure(notAuthorised.Port(), MqttProtocol::Auto);
    EXPECT_FALSE(told.next.otherVersion);
    EXPECT_TRUE(told.next.attempt.mqtt5);
}

// A list: a failure moves the next attempt to the next broker, and round to the first.
TEST(ConnectionFailureTest, AFailureMovesAlongTheListOfBrokers) {
    FakeBroker refusing(Connack5(136));
    const Told told = FirstFailure(refusing.Port(), MqttProtocol::V5, {HostPort{"127.0.0.1", 1}});
    ASSERT_TRUE(told.came);
    EXPECT_TRUE(told.next.otherBroker);
    EXPECT_EQ(told.next.attempt.broker.Text(), "127.0.0.1:1");
}

// The mapping of what ends an attempt before any CONNACK; a TLS failure is what the TLS layer
// made of it.
TEST(ConnectionFailureTest, ReachFailuresNameTheirCause) {
    const ConnectionFailure none;
    const struct {
        int error;
        int savedErrno;
        ConnectionFailure tls;
        Cause cause;
        const char* text;
    } cases[] = {
        {MOSQ_ERR_ERRNO, ECONNREFUSED, none, Cause::ConnectionRefused, "connection refused"},
        {MOSQ_ERR_ERRNO, ETIMEDOUT, none, Cause::TimedOut, "timed out"},
        {MOSQ_ERR_ERRNO, EHOSTUNREACH, none, Cause::Unreachable, "unreachable (No route to host)"},
        {MOSQ_ERR_EAI, 0, none, Cause::NameLookup, "DNS: the name does not resolve"},
        {MOSQ_ERR_TLS,
         0,
         {Cause::Tls, "the broker's certificate: self-signed certificate"},
         Cause::Tls,
         "TLS failure (the broker's certificate: self-signed certificate)"},
        {MOSQ_ERR_TLS_HANDSHAKE,
         0,
         {Cause::TlsName, "the broker's certificate: hostname mismatch"},
         Cause::TlsName,
         "TLS failure (the broker's certificate: hostname mismatch)"},
        {MOSQ_ERR_KEEPALIVE, 0, none, Cause::TimedOut,
         "timed out (no answer within the keep-alive)"},
        {MOSQ_ERR_CONN_LOST, 0, none, Cause::Closed, "closed the connection"},
        {MOSQ_ERR_ERRNO, ECONNRESET, none, Cause::Closed, "closed the connection"},
    };
    for (const auto& c : cases) {
        const ConnectionFailure failure = ReachFailureOf(c.error, c.savedErrno, c.tls);
        EXPECT_EQ(failure.cause, c.cause) << c.text;
        EXPECT_NE(failure.Text().find(c.text), std::string::npos) << failure.Text();
    }
}

// A broker that refuses for hours: each reason once, then at most once a minute with the count
// held back; a success forgets them.
TEST(ConnectionFailureTest, RepeatedReasonsAreLoggedOnceAMinute) {
    ReasonThrottle throttle;
    const auto start = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    size_t held = 0;
    EXPECT_TRUE(throttle.Admit("a: refused", start, &held));
    EXPECT_TRUE(throttle.Admit("b: DNS", start, &held));
    for (int second = 1; second < 60; ++second) {
        EXPECT_FALSE(throttle.Admit("a: refused", start + std::chrono::seconds(second), &held));
    }
    EXPECT_TRUE(throttle.Admit("a: refused", start + 60s, &held));
    EXPECT_EQ(held, 59u);
    EXPECT_FALSE(throttle.Admit("b: DNS", start + 59s, &held));
    throttle.Reset();
    EXPECT_TRUE(throttle.Admit("a: refused", start + 61s, &held));
    EXPECT_EQ(held, 0u);
}

}  // namespace
