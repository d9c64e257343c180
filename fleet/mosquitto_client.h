#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/host_port.h"
#include "base/log.h"
#include "base/result.h"
#include "fleet/connection_failure.h"
#include "fleet/mqtt_protocol.h"

struct mosquitto;

// One libmosquitto client with a network thread of its own: QoS 1 both ways, clean sessions, a
// list of brokers used one at a time, and reconnection after every loss or failed attempt, to the
// next broker of the list, with a pause of 1 s doubling up to 30 s, forever. With
// MqttProtocol::Auto each broker is tried with MQTT 5 first and, when it refuses that version or
// hangs up without an answer, at once with 3.1.1, which it is spoken to with from then on once it
// took it. The thread runs mosquitto_loop itself
// instead of mosquitto_loop_start, whose thread ends for good after a TLS error or a failed name
// lookup: a service must outlive a broker's certificate mix-up or a DNS server that is not up
// yet. The handlers run on that thread; they must not call Disconnect.
class MosquittoClient {
  public:
    // A message on a subscribed topic.
    struct Message {
        std::string topic;
        std::string payload;
        // Kept by the broker from before; on a subscription whose retain flag is AsPublished,
        // also a live message its sender published retained.
        bool retained = false;
        // MQTT 5's request and response: where the sender wants its reply, and the bytes that
        // tell it which request the reply is for; empty when the sender gave none.
        std::string responseTopic;
        std::string correlationData;
    };
    // One attempt: the broker and the version spoken.
    struct Attempt {
        HostPort broker;
        bool mqtt5 = true;
        std::string Version() const { return mqtt5 ? "MQTT 5" : "MQTT 3.1.1"; }
    };
    // What comes after a failed attempt or a lost connection.
    struct Next {
        Attempt attempt;
        size_t index = 0;           // of the broker in the list
        bool otherBroker = false;   // a move along the list
        bool otherVersion = false;  // the same broker with MQTT 3.1.1, at once
    };
    struct Handlers {
        // The broker accepted the connection.
        std::function<void(const Attempt& attempt)> connected;
        // An attempt failed: refused in the broker's CONNACK, or ended before it.
        std::function<void(const Attempt& attempt, const ConnectionFailure& failure,
                           const Next& next)>
            failed;
        // An accepted connection was lost (not told for Disconnect): the reason, in
        // libmosquitto's error codes.
        std::function<void(const Attempt& attempt, int code, const Next& next)> disconnected;
        std::function<void(const Message& message)> message;
        // The broker is done with the QoS 1 message with this id: took it, or refused it.
        std::function<void(int messageId)> published;
        // The broker refused the QoS 1 message with this id, before published is told: MQTT
        // 5's PUBACK reason code, 128 or more (135: its access rules do not let this client
        // publish there). Under MQTT 3.1.1 a broker drops such a message and acknowledges it
        // all the same: nothing tells.
        std::function<void(int messageId, int reasonCode)> refused;
        // Anything else the library said went wrong, in its words, as a warning.
        Log trouble;
    };

    // Initialises libmosquitto for the process once.
    MosquittoClient(const std::string& clientId, Handlers handlers);
    MosquittoClient(const MosquittoClient&) = delete;
    MosquittoClient& operator=(const MosquittoClient&) = delete;
    // Stops the network thread at once if it still runs.
    ~MosquittoClient();

    // Set before Connect. Each fails (one line) when libmosquitto refuses.
    Status SetWill(const std::string& topic, const std::string& payload);
    Status SetCredentials(const std::string& user, const std::string& password);
    // certFile and keyFile may be empty (no client certificate).
    Status SetTls(const std::string& caFile, const std::string& certFile,
                  const std::string& keyFile);

    // Starts the network thread, which makes the first attempt on the first broker. Fails only
    // when nothing could be started. A broker that cannot be reached yet is no failure: the
    // thread keeps trying, and tells each failure to the handlers.
    Status Connect(const std::vector<HostPort>& brokers, MqttProtocol protocol);
    // Queues a QoS 1 message: its id, or why libmosquitto refused it.
    Result<int> Publish(const std::string& topic, const std::string& payload, bool retain);
    // A reply (QoS 1, not retained) carrying the request's correlation data, where it has any.
    Result<int> PublishReply(const std::string& topic, const std::string& payload,
                             const std::string& correlationData);
    // What the retain flag of a message on a subscription says.
    enum class RetainFlag {
        Stored,       // the broker handed it over from before, when the subscription began
        AsPublished,  // its sender set it, live messages too (MQTT 5's retain-as-published)
    };
    Status Subscribe(const std::string& filter, RetainFlag retain = RetainFlag::Stored);
    // Sends DISCONNECT and ends the network thread once it has gone out (or after a few
    // seconds when it cannot).
    void Disconnect();

    // libmosquitto's words for its error codes.
    static std::string ErrorText(int code);

    // The pause before the next attempt: somewhere in the second half of the backoff step,
    // picked by random, so that hosts that lost one broker together do not come back in one
    // wave every time. Never longer than the step.
    static std::chrono::milliseconds JitteredPause(unsigned seconds, uint32_t random);

  private:
    // The handlers of the client whose object libmosquitto hands its callbacks.
    static Handlers& HandlersOf(void* object);
    void Run();
    // Network thread: starts an attempt at the broker and version of attempt_; false when it
    // could not even start, which the failed handler was told.
    bool StartAttempt();
    // Network thread: where the attempt after the one that just ended goes (failure null after
    // an accepted connection), and going there.
    Next After(const ConnectionFailure* failure) const;
    void Advance(const Next& next);
    // Waits the pause before the next attempt; false when a stop came first.
    bool Pause(std::chrono::milliseconds pause);
    // The library's account of a TLS failure, with the broker's certificate's problem where
    // the handshake got that far.
    void NoteTlsTrouble(const char* text);

    struct mosquitto* client_ = nullptr;
    bool tls_ = false;  // set before Connect
    Handlers handlers_;
    std::thread network_;
    std::vector<HostPort> brokers_;
    MqttProtocol protocol_ = MqttProtocol::Auto;
    // Network thread only from here to lock_.
    unsigned pause_;  // the next step, back to the first once connected
    std::minstd_rand random_;
    Attempt attempt_;  // the attempt under way, or the connection
    size_t brokerIndex_ = 0;
    std::vector<bool> speaks311_;   // by broker: it took MQTT 3.1.1 after refusing 5 (Auto)
    bool accepted_ = false;         // the broker accepted the attempt under way
    int refusal_ = -1;              // the broker's CONNACK code, when it refused
    int lastErrno_ = 0;             // errno when libmosquitto said the connection ended
    ConnectionFailure tlsVerdict_;  // what the TLS layer said of the attempt
    bool nameRefused_ = false;      // the library's own host name check refused the certificate
    // MQTT 5's subscription options only where the connection speaks it; read by Subscribe.
    std::atomic<bool> mqtt5_{true};
    std::mutex lock_;
    std::condition_variable stopped_;
    bool stop_ = false;  // guarded by lock_
};
