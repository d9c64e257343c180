#include "fleet/mosquitto_client.h"

#include <errno.h>
#include <mosquitto.h>

#include <cstring>
#include <mutex>

namespace {

// Keep-alive: a host whose connection died silently is declared gone (and its will published)
// after one and a half times this.
constexpr int kKeepAliveSeconds = 30;
constexpr unsigned kFirstPauseSeconds = 1;
constexpr unsigned kLongestPauseSeconds = 30;
// A whole state republished at once must not wait for acknowledgements in between.
constexpr int kInFlight = 1000;

MosquittoClient::Handlers& HandlersOf(void* object) {
    return *static_cast<MosquittoClient::Handlers*>(object);
}

}  // namespace

MosquittoClient::MosquittoClient(const std::string& clientId, Handlers handlers)
    : handlers_(std::move(handlers)) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mosquitto_lib_init(); });
    client_ = mosquitto_new(clientId.c_str(), true, &handlers_);
    if (client_ == nullptr) return;
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(client_, MOSQ_OPT_SEND_MAXIMUM, kInFlight);
    mosquitto_reconnect_delay_set(client_, kFirstPauseSeconds, kLongestPauseSeconds, true);
    mosquitto_connect_callback_set(client_, [](struct mosquitto*, void* object, int code) {
        if (HandlersOf(object).connected) HandlersOf(object).connected(code);
    });
    mosquitto_disconnect_callback_set(client_, [](struct mosquitto*, void* object, int code) {
        if (HandlersOf(object).disconnected) HandlersOf(object).disconnected(code);
    });
    mosquitto_publish_callback_set(client_, [](struct mosquitto*, void* object, int id) {
        if (HandlersOf(object).published) HandlersOf(object).published(id);
    });
    mosquitto_message_callback_set(
        client_, [](struct mosquitto*, void* object, const struct mosquitto_message* message) {
            if (!HandlersOf(object).message) return;
            const std::string payload(
                static_cast<const char*>(message->payload),
                message->payload == nullptr ? 0 : static_cast<size_t>(message->payloadlen));
            HandlersOf(object).message(message->topic, payload, message->retain);
        });
}

MosquittoClient::~MosquittoClient() {
    if (client_ == nullptr) return;
    if (looping_) mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
}

std::string MosquittoClient::ErrorText(int code) {
    // The library's text for a system error is only "Error defined by errno".
    if (code == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(code);
}

std::string MosquittoClient::RefusalText(int code) {
    return mosquitto_connack_string(code);
}

bool MosquittoClient::SetWill(const std::string& topic, const std::string& payload,
                              std::string* problem) {
    if (client_ == nullptr) {
        *problem = "cannot create an MQTT client";
        return false;
    }
    const int code = mosquitto_will_set(client_, topic.c_str(), static_cast<int>(payload.size()),
                                        payload.data(), 1, true);
    if (code == MOSQ_ERR_SUCCESS) return true;
    *problem = "cannot set the will on " + topic + ": " + ErrorText(code);
    return false;
}

bool MosquittoClient::SetCredentials(const std::string& user, const std::string& password,
                                     std::string* problem) {
    if (client_ == nullptr) {
        *problem = "cannot create an MQTT client";
        return false;
    }
    const int code = mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
    if (code == MOSQ_ERR_SUCCESS) return true;
    *problem = "cannot use the MQTT credentials: " + ErrorText(code);
    return false;
}

bool MosquittoClient::SetTls(const std::string& caFile, const std::string& certFile,
                             const std::string& keyFile, std::string* problem) {
    if (client_ == nullptr) {
        *problem = "cannot create an MQTT client";
        return false;
    }
    const int code = mosquitto_tls_set(client_, caFile.c_str(), nullptr,
                                       certFile.empty() ? nullptr : certFile.c_str(),
                                       keyFile.empty() ? nullptr : keyFile.c_str(), nullptr);
    if (code == MOSQ_ERR_SUCCESS) return true;
    *problem = "cannot set up TLS with " + caFile +
               (certFile.empty() ? std::string() : ", " + certFile + " and " + keyFile) + ": " +
               ErrorText(code);
    return false;
}

bool MosquittoClient::Connect(const std::string& host, uint16_t port, std::string* problem) {
    problem->clear();
    if (client_ == nullptr) {
        *problem = "cannot create an MQTT client";
        return false;
    }
    const int code = mosquitto_connect_async(client_, host.c_str(), port, kKeepAliveSeconds);
    // Host and port are kept even when the first attempt fails; the thread retries.
    if (code == MOSQ_ERR_INVAL) {
        *problem =
            "cannot connect to " + host + ":" + std::to_string(port) + ": " + ErrorText(code);
        return false;
    }
    if (code != MOSQ_ERR_SUCCESS) *problem = ErrorText(code);
    const int started = mosquitto_loop_start(client_);
    if (started != MOSQ_ERR_SUCCESS) {
        *problem = "cannot start the MQTT network thread: " + ErrorText(started);
        return false;
    }
    looping_ = true;
    return true;
}

int MosquittoClient::Publish(const std::string& topic, const std::string& payload, bool retain,
                             std::string* problem) {
    int id = -1;
    const int code = mosquitto_publish(client_, &id, topic.c_str(),
                                       static_cast<int>(payload.size()), payload.data(), 1, retain);
    // Without a connection a QoS 1 message is still queued and goes out after reconnecting.
    if (code == MOSQ_ERR_SUCCESS || code == MOSQ_ERR_NO_CONN) return id;
    *problem = "cannot publish on " + topic + ": " + ErrorText(code);
    return -1;
}

bool MosquittoClient::Subscribe(const std::string& filter, std::string* problem) {
    const int code = mosquitto_subscribe(client_, nullptr, filter.c_str(), 1);
    if (code == MOSQ_ERR_SUCCESS) return true;
    *problem = "cannot subscribe to " + filter + ": " + ErrorText(code);
    return false;
}

void MosquittoClient::Disconnect() {
    if (client_ == nullptr || !looping_) return;
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    looping_ = false;
}
