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

#include "base/log.h"
#include "base/result.h"
#include "base/work_thread.h"
#include "errors/answer_origin.h"
#include "errors/error_news.h"
#include "errors/raised_errors.h"
#include "fleet/answer_result.h"
#include "fleet/event_channel.h"
#include "fleet/log_throttle.h"
#include "fleet/mosquitto_client.h"
#include "fleet/mqtt_credentials.h"
#include "fleet/mqtt_protocol.h"
#include "fleet/mqtt_topics.h"
#include "fleet/reason_throttle.h"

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
// PREFIX/ID/events, each once the broker has it, and requests on PREFIX/ID/history/request are
// answered with its newest occurrences (fleet/history_request.h, fleet/history_reply.h), as
// answers are told their fate. With a discovery prefix, the printer's device configs for a
// home-automation hub too (fleet/home_assistant_discovery.h), published again whenever the hub
// says "online".
//
// The bridge may start before the errors are known (a host waiting for its printer): it is
// online and tells the link meanwhile, and refuses answers. It keeps no copy of the errors'
// states: what it publishes comes from the session's snapshot (errors/raised_errors.h), handed
// to it with each change and asked for after each connection.
//
// The changes (ErrorsKnown, Changed, LinkChanged) come from the session's news thread; answers
// are handed to the answer sink on the MQTT client's network thread, which may tell their
// outcome from any thread. Records are published under one lock, in the order their changes
// were reported, so the broker's retained record is the last one reported. Each topic has at
// most one message on its way to the broker and its newest record waiting behind it: a broker
// that stalls costs a bounded amount of memory, however fast the printer changes, and only the
// newest record of each topic matters to anyone. The journal is read on a thread of the bridge's
// own, one request at a time, so that neither the network thread nor the printer waits for it;
// a few requests wait their turn, and more are refused.
class MqttBridge : public EventChannel {
  public:
    struct Settings {
        // Used one at a time, in this order, moving on when one fails or is lost.
        std::vector<HostPort> brokers;
        MqttProtocol protocol = MqttProtocol::Auto;
        std::string printerId;
        std::string prefix = "printers";
        bool hasCredentials = false;
        MqttCredentials credentials;
        std::string caFile;  // TLS when not empty
        std::string certFile;
        std::string keyFile;
        std::string discoveryPrefix;  // Home Assistant's MQTT discovery when not empty
    };
    // The session's snapshot as it stands; from any thread.
    using Snapshot = std::function<RaisedErrors()>;
    // Writes an answer that passed the bridge's own checks into the error's state property, as
    // the touch screen does, and tells done how it went (refused with the reason, or taken), at
    // once or later from another thread.
    using AnswerSink = std::function<void(std::shared_ptr<const ErrorDescription> error,
                                          const std::string& word, const AnswerOrigin& origin,
                                          std::function<void(const Status& outcome)> done)>;

    // Hands line each of the newest `newest` occurrences of the host's journal, oldest first,
    // as `--history --json` prints them; fails (one line) when the journal cannot be read. Runs
    // on the bridge's history thread.
    using History = std::function<Status(size_t newest,
                                         const std::function<bool(const std::string& line)>& line)>;
    // At most this many history requests wait while one is read.
    static constexpr size_t kHistoryRequestsWaiting = 8;

    // history null: the host keeps no journal, and every history request is refused.
    MqttBridge(Settings settings, Snapshot snapshot, AnswerSink answer, Log log,
               History history = nullptr);
    MqttBridge(const MqttBridge&) = delete;
    MqttBridge& operator=(const MqttBridge&) = delete;
    ~MqttBridge() override;

    // Starts connecting in the background; fails when nothing could be started (a TLS file
    // libmosquitto refuses, say).
    Status Start();
    // The plugin's errors are known: every record and the summary are published; answers are
    // taken from then on.
    void ErrorsKnown(const RaisedErrors& now);
    // An error changed (its state, or the answer of its occurrence): its record and the summary.
    void Changed(const ErrorDescription& error, const RaisedErrors& now);
    // The host's link to its printer, retained; not published before the first attempt.
    void LinkChanged(const RaisedErrors& now);
    void SetEventHandlers(Handlers handlers) override;
    // Publishes one event on PREFIX/ID/events (QoS 1, not retained).
    bool PublishEvent(int64_t seq, const std::string& payload) override;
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
    // A reply the broker has not acknowledged yet: its payload's size, where it went and what
    // it was ("the result of the answer").
    struct SentReply {
        size_t bytes = 0;
        std::string topic;
        std::string what;
    };
    void OnConnected(const MosquittoClient::Attempt& attempt);
    void OnFailed(const MosquittoClient::Attempt& attempt, const ConnectionFailure& failure,
                  const MosquittoClient::Next& next);
    void OnDisconnected(const MosquittoClient::Attempt& attempt, int code,
                        const MosquittoClient::Next& next);
    void OnMessage(const MosquittoClient::Message& message);
    // Why the host may not reply on the message's response topic; empty when it may, or when
    // the sender named none.
    std::string ResponseProblem(const MosquittoClient::Message& message) const;
    // A history request: refused at once, or read on the history thread (ServeHistory).
    void OnHistoryRequest(const MosquittoClient::Message& message);
    void ServeHistory(const MosquittoClient::Message& message, size_t limit, bool toSender);
    // A refused history request: logged, and told to its sender.
    void RefuseHistory(const MosquittoClient::Message& message, const std::string& reason,
                       bool toSender);
    // payload on the sender's response topic with its correlation data (toSender), or on
    // fallback. what names the message in a log line ("the result of the answer").
    void Reply(const MosquittoClient::Message& message, const std::string& payload,
               const std::string& fallback, bool toSender, const std::string& what);
    // The outcome of an answer the sink took or refused: logged, and told to its sender.
    void Answered(const MosquittoClient::Message& message, AnswerResult result, bool toSender,
                  bool printerWide, const std::string& name, const std::string& by);
    // The error an answer goes to: the newest raised one that takes word (the printer-level
    // answer), or the one with guid; or why there is none.
    static Result<std::shared_ptr<const ErrorDescription>> FindNewestTaking(
        const RaisedErrors& now, const std::string& word);
    static Result<std::shared_ptr<const ErrorDescription>> FindError(const RaisedErrors& now,
                                                                     const std::string& guid);
    void OnPublished(int messageId);
    // The broker refused a message (MQTT 5): one line with its topic and the broker's reason,
    // at most once a minute for each topic.
    void OnRefused(int messageId, int reasonCode);
    // Caller holds lock_. Sends now, or keeps payload as the topic's next message while one is
    // on its way.
    void PublishLocked(const std::string& topic, const std::string& payload);
    void SendLocked(const std::string& topic, Outgoing& outgoing, const std::string& payload);
    void PublishErrorLocked(const ErrorStanding& standing);
    // Caller holds lock_. Publishes the summary when it changed, or always when forced.
    void PublishSummaryLocked(const RaisedErrors& now, bool force);
    // Caller holds lock_. Everything retained, as after a connection; the number of records.
    size_t PublishAllLocked(const RaisedErrors& now);
    // Log lines of a flood, throttled: up to a few a second through throttle, the rest counted.
    void LogThrottled(LogThrottle& throttle, Severity severity, const std::string& line);
    // A line that comes again at every attempt while a broker cannot be had: logged the first
    // time, then at most once a minute with how often it came meanwhile, then tail.
    void LogReason(Severity severity, const std::string& line, const std::string& tail);

    const Settings settings_;
    const MqttTopics topics_;
    const Snapshot snapshot_;
    const AnswerSink answer_;
    const Log log_;
    const History history_;
    std::unique_ptr<MosquittoClient> client_;
    std::unique_ptr<const HomeAssistantDiscovery> discovery_;  // null without a prefix

    std::mutex lock_;
    std::condition_variable offlineTaken_;
    std::string summary_;                       // guarded by lock_; the last one published
    std::map<std::string, Outgoing> outgoing_;  // guarded by lock_; by topic
    std::map<int, std::string> inFlight_;       // guarded by lock_; message id -> topic
    std::map<int, int64_t> eventsInFlight_;     // guarded by lock_; message id -> seq
    std::map<int, SentReply> repliesInFlight_;  // guarded by lock_; by message id
    size_t replyBytesInFlight_ = 0;             // guarded by lock_
    Handlers events_;                           // guarded by lock_
    bool connected_ = false;                    // guarded by lock_
    std::string broker_;                        // guarded by lock_: the one connected last
    // The network thread tells failures and the library's lines; a line the library logs
    // from a publishing thread is not ruled out.
    std::mutex reasonsLock_;
    ReasonThrottle reasons_;    // guarded by reasonsLock_
    ReasonThrottle refusals_;   // network thread only; by topic
    bool stopping_ = false;     // guarded by lock_
    int offlineId_ = -1;        // guarded by lock_: the id of the clean "offline" message
    bool offlineDone_ = false;  // guarded by lock_
    bool stopped_ = false;
    // Log lines of a flood, from the network thread, whichever tells an answer's outcome and
    // the history thread.
    std::mutex throttleLock_;
    LogThrottle answersTaken_{"answers taken"};               // guarded by throttleLock_
    LogThrottle answersRefused_{"answers refused"};           // guarded by throttleLock_
    LogThrottle historyRefused_{"history requests refused"};  // guarded by throttleLock_
    LogThrottle repliesDropped_{"replies not sent"};          // guarded by throttleLock_
    // Last: its work uses everything above, and it ends before any of it goes.
    WorkThread historyReader_{kHistoryRequestsWaiting};
};

// "the broker at a:1883", or "the brokers a:1883, b:1883", as log lines name what the host was
// given.
std::string BrokersPhrase(const std::vector<HostPort>& brokers);
