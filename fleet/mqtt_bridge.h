#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "errors/answer_origin.h"
#include "errors/error_news.h"
#include "fleet/log_throttle.h"
#include "fleet/mqtt_credentials.h"
#include "fleet/mqtt_topics.h"

class MosquittoClient;

// The printer's errors on an MQTT broker: every error's record retained under
// PREFIX/ID/errors/GUID and republished whole after every (re)connection, the host's presence
// under PREFIX/ID/status ("online", or "offline" from the host when it stops and from the
// broker as the connection's will when it dies), the host's link to its printer under
// PREFIX/ID/printer, and answers taken from PREFIX/ID/errors/GUID/answer once they pass the
// answer check.
//
// The bridge may start before the errors are known (a host waiting for its printer): it is
// online and tells the link meanwhile, and refuses answers.
//
// StateChanged and PrinterLinkChanged may be called from any thread; the answer sink and the log
// run on the MQTT client's network thread too. Records are published under one lock, in the
// order their changes were reported, so the broker's retained record is the last one reported.
// Each topic has at most one message on its way to the broker and its newest record waiting
// behind it: a broker that stalls costs a bounded amount of memory, however fast the printer
// changes, and only the newest record of each topic matters to anyone.
class MqttBridge {
  public:
    struct Settings {
        std::string host;
        uint16_t port = 1883;
        std::string printerId;
        std::string prefix = "printers";
        bool hasCredentials = false;
        MqttCredentials credentials;
        std::string caFile;  // TLS when not empty
        std::string certFile;
        std::string keyFile;
    };
    using Errors = std::vector<std::shared_ptr<const ErrorDescription>>;
    // Writes an accepted answer into the error's state property, as the touch screen does.
    using AnswerSink = std::function<void(const ErrorDescription& error, const std::string& word,
                                          const AnswerOrigin& origin)>;
    // One line for the host's log, without a trailing newline.
    using Log = std::function<void(const std::string& line)>;

    MqttBridge(Settings settings, AnswerSink answer, Log log);
    MqttBridge(const MqttBridge&) = delete;
    MqttBridge& operator=(const MqttBridge&) = delete;
    ~MqttBridge();

    // Starts connecting in the background; false with *problem when nothing could be started
    // (a TLS file libmosquitto refuses, say).
    bool Start(std::string* problem);
    // The errors, once, each at its index; answers are taken from then on.
    void SetErrors(Errors errors);
    // The host's link to its printer, one word ("connected", "reconnecting", "unreachable"),
    // retained; not published until first told.
    void PrinterLinkChanged(const std::string& word);
    // An error's state changed (or, for a follower that joins late, is what it is). Errors whose
    // state has not been reported yet are not published.
    void StateChanged(const ErrorNews& news);
    // Publishes "offline" (retained), waits a little for the broker to take it, disconnects.
    void Stop();

  private:
    // A retained topic's message the broker has not acknowledged yet, and the newest one
    // waiting for it.
    struct Outgoing {
        int inFlight = -1;
        bool waiting = false;
        std::string next;
    };
    struct State {
        std::string value;
        std::chrono::system_clock::time_point since;
        std::optional<AnswerNote> answer;
        bool known = false;
    };

    void OnConnected(int code);
    void OnDisconnected(int code);
    void OnMessage(const std::string& topic, const std::string& payload, bool retained);
    void OnPublished(int messageId);
    // Empty with the error, or why an answer to guid has no error to go to.
    std::string FindError(const std::string& guid, std::shared_ptr<const ErrorDescription>* error);
    // Caller holds lock_. Sends now, or keeps payload as the topic's next message while one is
    // on its way.
    void PublishLocked(const std::string& topic, const std::string& payload);
    void SendLocked(const std::string& topic, Outgoing& outgoing, const std::string& payload);
    void PublishErrorLocked(size_t index);
    std::string Broker() const;

    const Settings settings_;
    const MqttTopics topics_;
    const AnswerSink answer_;
    const Log log_;
    std::unique_ptr<MosquittoClient> client_;

    std::mutex lock_;
    std::condition_variable offlineTaken_;
    Errors errors_;                             // guarded by lock_; fixed once set
    bool errorsSet_ = false;                    // guarded by lock_
    std::vector<State> states_;                 // guarded by lock_; one per error
    std::string link_;                          // guarded by lock_; empty until told
    std::map<std::string, Outgoing> outgoing_;  // guarded by lock_; by topic
    std::map<int, std::string> inFlight_;       // guarded by lock_; message id -> topic
    bool connected_ = false;                    // guarded by lock_
    bool stopping_ = false;                     // guarded by lock_
    int offlineId_ = -1;        // guarded by lock_: the id of the clean "offline" message
    bool offlineDone_ = false;  // guarded by lock_
    bool stopped_ = false;
    // Network thread only (and Stop, once it has ended): answer log lines of a flood.
    LogThrottle answersTaken_{"answers taken"};
    LogThrottle answersRefused_{"answers refused"};
};
