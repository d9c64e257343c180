#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "base/log.h"
#include "base/result.h"

struct mosquitto;

// One libmosquitto client with a network thread of its own: MQTT 5, QoS 1 both ways, clean
// sessions, and
// reconnection after every loss with a pause of 1 s doubling up to 30 s, forever. The thread runs
// mosquitto_loop itself instead of mosquitto_loop_start, whose thread ends for good after a TLS
// error or a failed name lookup: a service must outlive a broker's certificate mix-up or a DNS
// server that is not up yet. The handlers run on that thread; they must not call Disconnect.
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
    struct Handlers {
        // After the broker's CONNACK: 0 accepted, otherwise the refusal code.
        std::function<void(int code)> connected;
        // The connection ended: 0 when asked for (Disconnect), otherwise the reason.
        std::function<void(int code)> disconnected;
        std::function<void(const Message& message)> message;
        // The broker took the QoS 1 message with this id.
        std::function<void(int messageId)> published;
        // Why an attempt to reach the broker failed (a TLS error, a name that does not
        // resolve, a refused connection), in libmosquitto's words, as a warning: the thread
        // tries again.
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

    // Starts the first connection attempt and the network thread. Fails only when nothing could
    // be started. A broker that cannot be reached yet is no failure: the thread keeps trying,
    // and the value says whether the first attempt went out, or why not.
    Result<Status> Connect(const std::string& host, uint16_t port);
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

    // libmosquitto's words for its error codes and for a broker's refusal.
    static std::string ErrorText(int code);
    static std::string RefusalText(int code);

    // The pause before the next attempt: somewhere in the second half of the backoff step,
    // picked by random, so that hosts that lost one broker together do not come back in one
    // wave every time. Never longer than the step.
    static std::chrono::milliseconds JitteredPause(unsigned seconds, uint32_t random);

  private:
    // The handlers of the client whose object libmosquitto hands its callbacks.
    static Handlers& HandlersOf(void* object);
    void Run();
    // Waits the pause before the next attempt; false when a stop came first.
    bool Pause(std::chrono::milliseconds pause);

    struct mosquitto* client_ = nullptr;
    Handlers handlers_;
    std::thread network_;
    unsigned pause_;  // network thread only: the next step, back to the first once connected
    std::minstd_rand random_;  // network thread only
    std::mutex lock_;
    std::condition_variable stopped_;
    bool stop_ = false;  // guarded by lock_
    // Network thread only: the broker refused the last attempt, which the loop then ends with
    // a protocol error that says nothing more.
    bool refused_ = false;
};
