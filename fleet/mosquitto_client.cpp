#include "fleet/mosquitto_client.h"

#include <errno.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "fleet/broker_certificate.h"
#include "fleet/tls_probe.h"

namespace {

// Keep-alive: a host whose connection died silently is declared gone (and its will published)
// after one and a half times this.
constexpr int kKeepAliveSeconds = 30;
constexpr unsigned kFirstPauseSeconds = 1;
constexpr unsigned kLongestPauseSeconds = 30;
// How long one turn of the network loop waits for the socket; publications wake it earlier.
constexpr int kLoopMs = 1000;
// How long a stop waits for DISCONNECT to go out.
constexpr std::chrono::seconds kDisconnectWait(5);
// A whole state republished at once must not wait for acknowledgements in between.
constexpr int kInFlight = 1000;
// How long a broker that hung up on a plain CONNECT has to answer a TLS hello.
constexpr std::chrono::seconds kTlsProbeLimit(2);
const char kNoClient[] = "cannot create an MQTT client";

}  // namespace

MosquittoClient::MosquittoClient(const std::string& clientId, Handlers handlers)
    : handlers_(std::move(handlers)), pause_(kFirstPauseSeconds), random_(std::random_device{}()) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mosquitto_lib_init(); });
    client_ = mosquitto_new(clientId.c_str(), true, this);
    if (client_ == nullptr) return;
    mosquitto_int_option(client_, MOSQ_OPT_SEND_MAXIMUM, kInFlight);
    // A record that follows the acknowledgement of an answer is a second small packet: with
    // Nagle's algorithm it waits for the broker's delayed ACK of the first, some 40 ms.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    // Published from other threads while the network thread runs the loop.
    mosquitto_threaded_set(client_, true);
    mosquitto_connect_callback_set(client_, [](struct mosquitto*, void* object, int code) {
        MosquittoClient& self = *static_cast<MosquittoClient*>(object);
        if (code != 0) {
            // Told once the loop ends the attempt.
            self.refusal_ = code;
            return;
        }
        self.pause_ = kFirstPauseSeconds;
        self.accepted_ = true;
        // Auto goes on in the version this broker took.
        if (!self.attempt_.mqtt5) self.speaks311_[self.brokerIndex_] = true;
        if (self.handlers_.connected) self.handlers_.connected(self.attempt_);
    });
    // The library's own account of a failure says more than its error code ("certificate
    // verify failed" where the code says "A TLS error occurred"); its lines on the handshake
    // become the failure's words instead of lines of their own.
    mosquitto_log_callback_set(
        client_, [](struct mosquitto*, void* object, int level, const char* text) {
            if (level != MOSQ_LOG_ERR) return;
            MosquittoClient& self = *static_cast<MosquittoClient*>(object);
            if (std::strncmp(text, "OpenSSL Error", 13) == 0) {
                self.NoteTlsTrouble(text);
            } else if (std::strstr(text, "host name verification failed") != nullptr) {
                self.nameRefused_ = true;
            } else if (self.handlers_.trouble) {
                self.handlers_.trouble(Severity::Warning, text);
            }
        });
    mosquitto_disconnect_callback_set(client_, [](struct mosquitto*, void* object, int) {
        // Before anything a handler does can change it.
        static_cast<MosquittoClient*>(object)->lastErrno_ = errno;
    });
    mosquitto_publish_v5_callback_set(client_, [](struct mosquitto*, void* object, int id,
                                                  int reasonCode, const mosquitto_property*) {
        Handlers& handlers = HandlersOf(object);
        if (reasonCode >= MQTT_RC_UNSPECIFIED && handlers.refused) {
            handlers.refused(id, reasonCode);
        }
        if (handlers.published) handlers.published(id);
    });
    mosquitto_message_v5_callback_set(
        client_, [](struct mosquitto*, void* object, const struct mosquitto_message* message,
                    const mosquitto_property* properties) {
            if (!HandlersOf(object).message) return;
            Message received;
            received.topic = message->topic;
            received.payload.assign(
                static_cast<const char*>(message->payload),
                message->payload == nullptr ? 0 : static_cast<size_t>(message->payloadlen));
            received.retained = message->retain;
            char* responseTopic = nullptr;
            if (mosquitto_property_read_string(properties, MQTT_PROP_RESPONSE_TOPIC, &responseTopic,
                                               false) != nullptr) {
                received.responseTopic = responseTopic;
                std::free(responseTopic);
            }
            void* correlation = nullptr;
            uint16_t length = 0;
            if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &correlation,
                                               &length, false) != nullptr) {
                received.correlationData.assign(static_cast<const char*>(correlation), length);
                std::free(correlation);
            }
            HandlersOf(object).message(received);
        });
}

void MosquittoClient::NoteTlsTrouble(const char* text) {
    // The handshake's verdict on the broker's certificate, while the library still holds it.
    if (auto* ssl = static_cast<SSL*>(mosquitto_ssl_get(client_)); ssl != nullptr) {
        const long verdict = SSL_get_verify_result(ssl);
        if (verdict != X509_V_OK || nameRefused_) {
            // The client's chain of the peer starts with the broker's own certificate.
            STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
            const X509* leaf =
                chain != nullptr && sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : nullptr;
            tlsVerdict_ = CertificateFailure(verdict, leaf, attempt_.broker.host, nameRefused_);
            return;
        }
    }
    if (!tlsVerdict_.detail.empty()) return;
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed": the words
    // after the last colon.
    std::string words = text;
    const size_t colon = words.rfind(':');
    if (colon != std::string::npos) words = words.substr(colon + 1);
    tlsVerdict_ = {ConnectionFailure::Cause::Tls, words};
}

MosquittoClient::Handlers& MosquittoClient::HandlersOf(void* object) {
    return static_cast<MosquittoClient*>(object)->handlers_;
}

MosquittoClient::~MosquittoClient() {
    Disconnect();
    if (client_ != nullptr) mosquitto_destroy(client_);
}

std::string MosquittoClient::ErrorText(int code) {
    // The library's text for a system error is only "Error defined by errno".
    if (code == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(code);
}

Status MosquittoClient::SetWill(const std::string& topic, const std::string& payload) {
    if (client_ == nullptr) return Fail(kNoClient);
    const int code = mosquitto_will_set(client_, topic.c_str(), static_cast<int>(payload.size()),
                                        payload.data(), 1, true);
    if (code == MOSQ_ERR_SUCCESS) return Done();
    return Fail("cannot set the will on " + topic + ": " + ErrorText(code));
}

Status MosquittoClient::SetCredentials(const std::string& user, const std::string& password) {
    if (client_ == nullptr) return Fail(kNoClient);
    const int code = mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
    if (code == MOSQ_ERR_SUCCESS) return Done();
    return Fail("cannot use the MQTT credentials: " + ErrorText(code));
}

Status MosquittoClient::SetTls(const std::string& caFile, const std::string& certFile,
                               const std::string& keyFile) {
    if (client_ == nullptr) return Fail(kNoClient);
    const int code = mosquitto_tls_set(client_, caFile.c_str(), nullptr,
                                       certFile.empty() ? nullptr : certFile.c_str(),
                                       keyFile.empty() ? nullptr : keyFile.c_str(), nullptr);
    if (code != MOSQ_ERR_SUCCESS) {
        return Fail("cannot set up TLS with " + caFile +
                    (certFile.empty() ? std::string() : ", " + certFile + " and " + keyFile) +
                    ": " + ErrorText(code));
    }
    tls_ = true;
    return Done();
}

Status MosquittoClient::Connect(const std::vector<HostPort>& brokers, MqttProtocol protocol) {
    if (client_ == nullptr) return Fail(kNoClient);
    if (brokers.empty()) return Fail("no MQTT broker was given");
    brokers_ = brokers;
    protocol_ = protocol;
    speaks311_.assign(brokers.size(), protocol == MqttProtocol::V311);
    attempt_ = Attempt{brokers_.front(), protocol != MqttProtocol::V311};
    network_ = std::thread([this] { Run(); });
    return Done();
}

std::chrono::milliseconds MosquittoClient::JitteredPause(unsigned seconds, uint32_t random) {
    const uint64_t step = uint64_t{seconds} * 1000;
    return std::chrono::milliseconds(step - step / 2 + random % (step / 2 + 1));
}

bool MosquittoClient::Pause(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> hold(lock_);
    return !stopped_.wait_for(hold, pause, [this] { return stop_; });
}

bool MosquittoClient::StartAttempt() {
    accepted_ = false;
    refusal_ = -1;
    lastErrno_ = 0;
    tlsVerdict_ = {ConnectionFailure::Cause::Tls, ""};
    nameRefused_ = false;
    mqtt5_ = attempt_.mqtt5;
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION,
                         attempt_.mqtt5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    // Sets the broker of this attempt; a connection still open is closed first.
    const int code = mosquitto_connect_async(client_, attempt_.broker.host.c_str(),
                                             attempt_.broker.port, kKeepAliveSeconds);
    if (code == MOSQ_ERR_SUCCESS) return true;
    const ConnectionFailure failure = ReachFailureOf(code, errno, tlsVerdict_);
    const Next next = After(&failure);
    if (handlers_.failed) handlers_.failed(attempt_, failure, next);
    Advance(next);
    return false;
}

MosquittoClient::Next MosquittoClient::After(const ConnectionFailure* failure) const {
    using Cause = ConnectionFailure::Cause;
    Next next;
    // A broker that does not speak MQTT 5 says so (CONNACK 1 or 132), or, as RabbitMQ's MQTT
    // plugin does, closes the connection without a word.
    if (failure != nullptr && protocol_ == MqttProtocol::Auto && attempt_.mqtt5 &&
        (failure->cause == Cause::BadVersion || failure->cause == Cause::Closed)) {
        next.attempt = Attempt{attempt_.broker, false};
        next.index = brokerIndex_;
        next.otherVersion = true;
        return next;
    }
    next.index = (brokerIndex_ + 1) % brokers_.size();
    next.otherBroker = next.index != brokerIndex_;
    next.attempt = Attempt{brokers_[next.index], !speaks311_[next.index]};
    return next;
}

void MosquittoClient::Advance(const Next& next) {
    brokerIndex_ = next.index;
    attempt_ = next.attempt;
}

void MosquittoClient::Run() {
    std::chrono::steady_clock::time_point stopDeadline;
    bool stopping = false;
    bool open = StartAttempt();
    for (;;) {
        const int code = open ? mosquitto_loop(client_, kLoopMs, 1) : MOSQ_ERR_NO_CONN;
        const int loopErrno = errno;
        if (!stopping) {
            std::lock_guard<std::mutex> hold(lock_);
            stopping = stop_;
            stopDeadline = std::chrono::steady_clock::now() + kDisconnectWait;
        }
        // Once stopping, the loop runs until DISCONNECT went out and the socket is closed.
        if (stopping && (!open || code != MOSQ_ERR_SUCCESS ||
                         std::chrono::steady_clock::now() >= stopDeadline)) {
            return;
        }
        if (code == MOSQ_ERR_SUCCESS || stopping) continue;
        bool atOnce = false;
        if (open) {
            // The attempt or the connection ended: tell why, and where the next one goes.
            if (accepted_) {
                const Next next = After(nullptr);
                if (handlers_.disconnected) handlers_.disconnected(attempt_, code, next);
                Advance(next);
            } else {
                const int savedErrno = lastErrno_ != 0 ? lastErrno_ : loopErrno;
                ConnectionFailure failure = refusal_ >= 0
                                                ? RefusalOf(refusal_)
                                                : ReachFailureOf(code, savedErrno, tlsVerdict_);
                // A TLS listener hangs up on a plain CONNECT without a byte (or with an alert,
                // which is no MQTT): ask it in its own language before trying anything else.
                if (!tls_ && refusal_ < 0 &&
                    (failure.cause == ConnectionFailure::Cause::Closed ||
                     code == MOSQ_ERR_PROTOCOL || code == MOSQ_ERR_MALFORMED_PACKET) &&
                    AnswersTls(attempt_.broker, kTlsProbeLimit)) {
                    failure = {ConnectionFailure::Cause::TlsExpected, ""};
                }
                const Next next = After(&failure);
                if (handlers_.failed) handlers_.failed(attempt_, failure, next);
                Advance(next);
                atOnce = next.otherVersion;
            }
            open = false;
        }
        if (!atOnce) {
            if (!Pause(JitteredPause(pause_, static_cast<uint32_t>(random_())))) continue;
            pause_ = std::min(pause_ * 2, kLongestPauseSeconds);
        }
        open = StartAttempt();
    }
}

Result<int> MosquittoClient::Publish(const std::string& topic, const std::string& payload,
                                     bool retain) {
    int id = -1;
    const int code = mosquitto_publish(client_, &id, topic.c_str(),
                                       static_cast<int>(payload.size()), payload.data(), 1, retain);
    // Without a connection a QoS 1 message is still queued and goes out after reconnecting.
    if (code == MOSQ_ERR_SUCCESS || code == MOSQ_ERR_NO_CONN) return id;
    return Fail("cannot publish on " + topic + ": " + ErrorText(code));
}

Result<int> MosquittoClient::PublishReply(const std::string& topic, const std::string& payload,
                                          const std::string& correlationData) {
    mosquitto_property* properties = nullptr;
    if (!correlationData.empty() &&
        mosquitto_property_add_binary(
            &properties, MQTT_PROP_CORRELATION_DATA, correlationData.data(),
            static_cast<uint16_t>(correlationData.size())) != MOSQ_ERR_SUCCESS) {
        return Fail("cannot publish on " + topic + ": the correlation data is refused");
    }
    int id = -1;
    const int code =
        mosquitto_publish_v5(client_, &id, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, false, properties);
    mosquitto_property_free_all(&properties);
    if (code == MOSQ_ERR_SUCCESS || code == MOSQ_ERR_NO_CONN) return id;
    return Fail("cannot publish on " + topic + ": " + ErrorText(code));
}

Status MosquittoClient::Subscribe(const std::string& filter, RetainFlag retain) {
    // MQTT 3.1.1 has no subscription options: a live message never keeps its retain flag there.
    const int options =
        retain == RetainFlag::AsPublished && mqtt5_ ? MQTT_SUB_OPT_RETAIN_AS_PUBLISHED : 0;
    const int code = mosquitto_subscribe_v5(client_, nullptr, filter.c_str(), 1, options, nullptr);
    if (code == MOSQ_ERR_SUCCESS) return Done();
    return Fail("cannot subscribe to " + filter + ": " + ErrorText(code));
}

void MosquittoClient::Disconnect() {
    if (!network_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    stopped_.notify_all();
    mosquitto_disconnect(client_);
    network_.join();
}
