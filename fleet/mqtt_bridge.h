#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "errors/answer_origin.h"
#include "errors/error_news.h"
#include "fleet/answer_result.h"
#include "fleet/log_throttle.h"
#include "fleet/mosquitto_client.h"
#include "fleet/mqtt_credentials.h"
#include "fleet/mqtt_topics.h"
#include "fleet/raised_errors.h"

class HomeAssistantDiscovery;

// The printer's errors on an MQTT broker: every error's record retained under
// PREFIX/ID/errors/GUID and republished whole after every (re)connection, the host's presence
// under PREFIX/ID/status ("online", or "offline" from the host when it stops and from the
// broker as the connection's will when it dies), the host's link to its printer under
// PREFIX/ID/printer, what is raised under PREFIX/ID/summary, and answers taken from
// PREFIX/ID/errors/GUID/answer, and from PREFIX/ID/answer for the newest raised error that
// takes the word, once they pass the answer check. Every answer's sender is told whether it was
// taken: on the MQTT 5 response topic with the correlation data where it gave them, on
// PREFIX/ID/results otherwise. With an alarm journal, its transitions go out on
// PREFIX/ID/events, each once the broker has it. With a discovery prefix, the printer's device
// configs for a home-automation hub too (fleet/home_assistant_discovery.h), published again
// whenever the hub says "online".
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
        std::string discoveryPrefix;  // Home Assistant's MQTT discovery when not empty
    };
    using Errors = std::vector<std::shared_ptr<const ErrorDescription>>;
    // Writes an accepted answer into the error's state property, as the touch screen does;
    // false when the error is not the host's.
    using AnswerSink = std::function<bool(const ErrorDescription& error, const std::string& word,
                                          const AnswerOrigin& origin)>;
    // The events topic's side of the journal: told on the network thread, without the
    // bridge's lock, after every broker connection (events not acknowledged before are to be
    // sent again) and when the broker acknowledged the event with seq.
    struct EventHandlers {
        std::function<void()> connected;
        std::function<void(int64_t seq)> acknowledged;
    };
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
    // The bridge carries the journal's events from now on; empty handlers to stop. From any
    // thread.
    void SetEventHandlers(EventHandlers handlers);
    // Publishes one event on PREFIX/ID/events (QoS 1, not retained); false while there is no
    // connection to the broker, or when libmosquitto refused it.
    bool PublishEvent(int64_t seq, const std::string& payload);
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
        std::chrono::system_clock::time_point raisedAt;  // while raised: when it went up
        bool known = false;
    };

    void OnConnected(int code);
    void OnDisconnected(int code);
    void OnMessage(const MosquittoClient::Message& message);
    // On the sender's response topic (toSender), or on PREFIX/ID/results.
    void Reply(const MosquittoClient::Message& message, const AnswerResult& result, bool toSender);
    // Empty with the newest raised error that takes word (the printer-level answer), or why
    // there is none.
    std::string FindNewestTaking(const std::string& word,
                                 std::shared_ptr<const ErrorDescription>* error);
    void OnPublished(int messageId);
    // Empty with the error, or why an answer to guid has no error to go to.
    std::string FindError(const std::string& guid, std::shared_ptr<const ErrorDescription>* error);
    // Caller holds lock_. Sends now, or keeps payload as the topic's next message while one is
    // on its way.
    void PublishLocked(const std::string& topic, const std::string& payload);
    void SendLocked(const std::string& topic, Outgoing& outgoing, const std::string& payload);
    void PublishErrorLocked(size_t index);
    // Caller holds lock_. The raised errors, newest first.
    std::vector<RaisedError> RaisedLocked() const;
    // Caller holds lock_. Publishes the summary when it changed, or always when forced.
    void PublishSummaryLocked(bool force);
    // Caller holds lock_. Everything retained, as after a connection; the number of records.
    size_t PublishAllLocked();
    std::string Broker() const;

    const Settings settings_;
    const MqttTopics topics_;
    const AnswerSink answer_;
    const Log log_;
    std::unique_ptr<MosquittoClient> client_;
    std::unique_ptr<const HomeAssistantDiscovery> discovery_;  // null without a prefix

    std::mutex lock_;
    std::condition_variable offlineTaken_;
    Errors errors_;                             // guarded by lock_; fixed once set
    bool errorsSet_ = false;                    // guarded by lock_
    std::vector<State> states_;                 // guarded by lock_; one per error
    std::string link_;                          // guarded by lock_; empty until told
    std::string summary_;                       // guarded by lock_; the last one published
    std::map<std::string, Outgoing> outgoing_;  // guarded by lock_; by topic
    std::map<int, std::string> inFlight_;       // guarded by lock_; message id -> topic
    std::map<int, int64_t> eventsInFlight_;     // guarded by lock_; message id -> seq
    std::set<int> resultsInFlight_;             // guarded by lock_; message ids
    EventHandlers events_;                      // guarded by lock_
    bool connected_ = false;                    // guarded by lock_
    bool stopping_ = false;                     // guarded by lock_
    int offlineId_ = -1;        // guarded by lock_: the id of the clean "offline" message
    bool offlineDone_ = false;  // guarded by lock_
    bool stopped_ = false;
    // Network thread only (and Stop, once it has ended): answer log lines of a flood.
    LogThrottle answersTaken_{"answers taken"};
    LogThrottle answersRefused_{"answers refused"};
    LogThrottle resultsDropped_{"answer results not sent"};
};
