#include "fleet/mosquitto_client.h"

#include <errno.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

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
const char kNoClient[] = "cannot create an MQTT client";

}  // namespace

MosquittoClient::MosquittoClient(const std::string& clientId, Handlers handlers)
    : handlers_(std::move(handlers)), pause_(kFirstPauseSeconds), random_(std::random_device{}()) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mosquitto_lib_init(); });
    client_ = mosquitto_new(clientId.c_str(), true, this);
    if (client_ == nullptr) return;
    // MQTT 5 for the response topic and correlation data of answers.
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(client_, MOSQ_OPT_SEND_MAXIMUM, kInFlight);
    // A record that follows the acknowledgement of an answer is a second small packet: with
    // Nagle's algorithm it waits for the broker's delayed ACK of the first, some 40 ms.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    // Published from other threads while the network thread runs the loop.
    mosquitto_threaded_set(client_, true);
    mosquitto_connect_callback_set(client_, [](struct mosquitto*, void* object, int code) {
        MosquittoClient& self = *static_cast<MosquittoClient*>(object);
        if (code == 0) self.pause_ = kFirstPauseSeconds;
        self.refused_ = code != 0;
        if (self.handlers_.connected) self.handlers_.connected(code);
    });
    // The library's own account of a failure says more than its error code ("certificate
    // verify failed" where the code says "A TLS error occurred").
    mosquitto_log_callback_set(client_,
                               [](struct mosquitto*, void* object, int level, const char* text) {
                                   if (level == MOSQ_LOG_ERR && HandlersOf(object).trouble)
                                       HandlersOf(object).trouble(Severity::Warning, text);
                               });
    mosquitto_disconnect_callback_set(client_, [](struct mosquitto*, void* object, int code) {
        if (HandlersOf(object).disconnected) HandlersOf(object).disconnected(code);
    });
    mosquitto_publish_callback_set(client_, [](struct mosquitto*, void* object, int id) {
        if (HandlersOf(object).published) HandlersOf(object).published(id);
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

std::string MosquittoClient::RefusalText(int code) {
    return mosquitto_reason_string(code);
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
    if (code == MOSQ_ERR_SUCCESS) return Done();
    return Fail("cannot set up TLS with " + caFile +
                (certFile.empty() ? std::string() : ", " + certFile + " and " + keyFile) + ": " +
                ErrorText(code));
}

Result<Status> MosquittoClient::Connect(const std::string& host, uint16_t port) {
    if (client_ == nullptr) return Fail(kNoClient);
    const int code = mosquitto_connect_async(client_, host.c_str(), port, kKeepAliveSeconds);
    // Host and port are kept even when the first attempt fails; the thread retries.
    if (code == MOSQ_ERR_INVAL) {
        return Fail("cannot connect to " + host + ":" + std::to_string(port) + ": " +
                    ErrorText(code));
    }
    network_ = std::thread([this] { Run(); });
    // Started either way: the first attempt's outcome is the value, not a failure.
    if (code != MOSQ_ERR_SUCCESS) return Status(Fail(ErrorText(code)));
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

void MosquittoClient::Run() {
    std::chrono::steady_clock::time_point stopDeadline;
    bool stopping = false;
    for (;;) {
        const int code = mosquitto_loop(client_, kLoopMs, 1);
        if (!stopping) {
            std::lock_guard<std::mutex> hold(lock_);
            stopping = stop_;
            stopDeadline = std::chrono::steady_clock::now() + kDisconnectWait;
        }
        // Once stopping, the loop runs until DISCONNECT went out and the socket is closed.
        if (stopping &&
            (code != MOSQ_ERR_SUCCESS || std::chrono::steady_clock::now() >= stopDeadline)) {
            return;
        }
        if (code == MOSQ_ERR_SUCCESS || stopping) continue;
        // Losses and refusals are told by the handlers, TLS errors by the library's log in more
        // detail; anything else is told here.
        if (code != MOSQ_ERR_NO_CONN && code != MOSQ_ERR_CONN_LOST &&
            code != MOSQ_ERR_CONN_REFUSED && code != MOSQ_ERR_TLS &&
            !(code == MOSQ_ERR_PROTOCOL && refused_) && handlers_.trouble) {
            handlers_.trouble(Severity::Warning, ErrorText(code));
        }
        refused_ = false;
        if (!Pause(JitteredPause(pause_, static_cast<uint32_t>(random_())))) continue;
        pause_ = std::min(pause_ * 2, kLongestPauseSeconds);
        const int again = mosquitto_reconnect_async(client_);
        if (again != MOSQ_ERR_SUCCESS && handlers_.trouble) {
            handlers_.trouble(Severity::Warning, ErrorText(again));
        }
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
    const int options = retain == RetainFlag::AsPublished ? MQTT_SUB_OPT_RETAIN_AS_PUBLISHED : 0;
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
