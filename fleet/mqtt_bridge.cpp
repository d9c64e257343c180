/*
 * Bridges the printer's error state to an MQTT broker through one MosquittoClient whose handlers
 * Start routes to the On* members, which run on the client's network thread. Retained topics are
 * coalesced: each topic has at most one message awaiting its PUBACK plus the newest payload
 * waiting behind it, and OnPublished releases the topic and sends that payload. Each accepted
 * connection subscribes and republishes the whole picture from snapshot_, and each loss clears the
 * per-topic state so the next connection starts fresh. Answers and history requests are checked,
 * carried out through answer_ or historyReader_, and replied to through Reply, which bounds
 * unacknowledged replies by count and bytes. Stop publishes a retained "offline" and waits for its
 * acknowledgement before disconnecting. lock_ guards connection state and the in-flight maps,
 * while reasonsLock_ and throttleLock_ guard the log throttles apart from it.
 */
#include "fleet/mqtt_bridge.h"

#include <mqtt_protocol.h>

#include <deque>
#include <utility>

#include "errors/answer_check.h"
#include "errors/state_value.h"
#include "errors/state_vocabulary.h"
#include "fleet/answer_payload.h"
#include "fleet/client_id.h"
#include "fleet/error_record.h"
#include "fleet/history_reply.h"
#include "fleet/history_request.h"
#include "fleet/home_assistant_discovery.h"
#include "fleet/log_throttle.h"
#include "fleet/printer_summary.h"
#include "json/json_string_literal.h"

#ifndef VOREL_VERSION
#define VOREL_VERSION "unknown"
#endif

namespace {

// How long a stop waits for the broker to take the "offline" message.
constexpr std::chrono::seconds kOfflineWait(5);
// Answer results and history replies the broker has not acknowledged yet, and the bytes of their
// payloads: a sender that floods the host with answers or requests gets no more, so that the
// host's memory stays bounded, while a burst of a board's requests is still told of each.
constexpr size_t kRepliesInFlight = 256;
// Reply drops a reply when 256 are waiting, or when its payload would push the waiting bytes past
// 1 MiB: with 1,000 KiB (1,024,000 bytes) waiting, a 30 KiB payload gives 1,054,720 > 1,048,576
// and is dropped, not queued.
constexpr size_t kReplyBytesInFlight = 1024 * 1024;

}  // namespace

// topics_ reads settings_, not the parameter that settings_ has already moved from, so settings_
// must stay declared before topics_ in the class.
MqttBridge::MqttBridge(Settings settings, Snapshot snapshot, AnswerSink answer, Log log,
                       History history)
    : settings_(std::move(settings)),
      topics_(settings_.prefix, settings_.printerId),
      snapshot_(std::move(snapshot)),
      answer_(std::move(answer)),
      log_(std::move(log)),
      history_(std::move(history)) {
    // An empty discovery prefix leaves discovery_ null, which turns off the discovery configs, the
    // subscription to the hub's status and the republishing when the hub comes online.
    if (!settings_.discoveryPrefix.empty()) {
        discovery_ = std::make_unique<HomeAssistantDiscovery>(
            settings_.discoveryPrefix, settings_.prefix, settings_.printerId, VOREL_VERSION);
    }
}

MqttBridge::~MqttBridge() {
    // Stop returns at once when it already ran or Start never created a client, so a Stop before
    // destruction costs nothing here.
    Stop();
}

// One broker reads as "the broker at " plus the broker, several as "the brokers " plus the list;
// the start and stop lines use it.
std::string BrokersPhrase(const std::vector<HostPort>& brokers) {
    return (brokers.size() > 1 ? "the brokers " : "the broker at ") + HostPortListText(brokers);
}

// A setting that fails returns early with client_ created but no network thread started; Stop then
// finds no connection, its Disconnect returns without a thread to join, and it logs that the
// broker was not connected.
Status MqttBridge::Start() {
    MosquittoClient::Handlers handlers;
    handlers.connected = [this](const MosquittoClient::Attempt& attempt) { OnConnected(attempt); };
    handlers.failed = [this](const MosquittoClient::Attempt& attempt,
                             const ConnectionFailure& failure, const MosquittoClient::Next& next) {
        OnFailed(attempt, failure, next);
    };
    handlers.disconnected = [this](const MosquittoClient::Attempt& attempt, int code,
                                   const MosquittoClient::Next& next) {
        OnDisconnected(attempt, code, next);
    };
    handlers.message = [this](const MosquittoClient::Message& message) { OnMessage(message); };
    handlers.published = [this](int id) { OnPublished(id); };
    handlers.refused = [this](int id, int reasonCode) { OnRefused(id, reasonCode); };
    // Library errors go through LogReason, so a line the library repeats is counted by the same
    // throttle as connection failures.
    handlers.trouble = [this](Severity severity, const std::string& problem) {
        LogReason(severity, "mqtt: " + problem, "");
    };
    client_ = std::make_unique<MosquittoClient>(ClientId(settings_.printerId), handlers);
    // The client sets the will retained, so a host that vanishes without Stop leaves "offline" on
    // its status topic; PublishAllLocked overwrites it with "online" on each connection.
    if (Status set = client_->SetWill(topics_.Status(), "offline"); !set) return set;
    if (settings_.hasCredentials) {
        Status set =
            client_->SetCredentials(settings_.credentials.user, settings_.credentials.password);
        if (!set) return set;
    }
    // TLS is turned on by the CA file alone: a certificate and key given without one are not used.
    if (!settings_.caFile.empty()) {
        Status set = client_->SetTls(settings_.caFile, settings_.certFile, settings_.keyFile);
        if (!set) return set;
    }
    // Before the network thread starts: its first failure follows this line.
    log_(Severity::Info,
         "mqtt: connecting to " + BrokersPhrase(settings_.brokers) + " with " +
             MqttProtocolText(settings_.protocol) + " as " + topics_.Status() +
             (settings_.caFile.empty() ? "" : " over TLS") +
             (settings_.hasCredentials ? " with user " + settings_.credentials.user : ""));
    if (Status connecting = client_->Connect(settings_.brokers, settings_.protocol); !connecting)
        return connecting;
    return Done();
}

// Caller holds lock_. While one message on the topic awaits its PUBACK, a newer payload replaces
// any earlier waiting one, so a burst of five changes sends the first at once and only the fifth
// after the acknowledgement, and the broker ends with the newest value.
void MqttBridge::PublishLocked(const std::string& topic, const std::string& payload) {
    Outgoing& outgoing = outgoing_[topic];
    // A negative inFlight means nothing on this topic awaits its acknowledgement.
    if (outgoing.inFlight >= 0) {
        outgoing.next = payload;
        outgoing.waiting = true;
        return;
    }
    SendLocked(topic, outgoing, payload);
}

void MqttBridge::SendLocked(const std::string& topic, Outgoing& outgoing,
                            const std::string& payload) {
    // On failure the topic keeps no in-flight id, so the next change on it goes out at once; the
    // failed payload is only logged, never retried.
    const Result<int> id = client_->Publish(topic, payload, true);
    if (!id) {
        log_(Severity::Warning, "mqtt: " + id.Problem());
        return;
    }
    // Both maps hold the pair: OnPublished finds the topic from the acknowledged id, and the
    // topic's entry tells which id it waits for.
    outgoing.inFlight = id.Value();
    inFlight_[id.Value()] = topic;
}

// Each error has its own retained topic named by its GUID. standing.error is dereferenced
// unchecked, so it must be set.
void MqttBridge::PublishErrorLocked(const ErrorStanding& standing) {
    const ErrorDescription& error = *standing.error;
    PublishLocked(topics_.Error(error.guid), ErrorRecordJson(RecordOf(standing)));
}

// Nothing goes out before the printer's errors are known (an empty list), and an unforced summary
// identical to the last one is skipped. summary_ survives disconnects, so after a reconnection
// only the forced call in PublishAllLocked resends it.
void MqttBridge::PublishSummaryLocked(const RaisedErrors& now, bool force) {
    if (now.errors.empty()) return;
    std::string summary = PrinterSummaryJson(now);
    if (!force && summary == summary_) return;
    summary_ = std::move(summary);
    PublishLocked(topics_.Summary(), summary_);
}

// Publishes discovery configs first, then "online", the printer link, each known error and the
// forced summary; it returns the number of error records for the connect line, so 3 known and 2
// unknown errors give 3.
size_t MqttBridge::PublishAllLocked(const RaisedErrors& now) {
    if (discovery_) {
        for (const HomeAssistantDiscovery::Message& config : discovery_->Configs()) {
            PublishLocked(config.topic, config.payload);
        }
    }
    PublishLocked(topics_.Status(), "online");
    // While the link is still Connecting the printer topic stays as the broker holds it.
    if (now.link != PrinterLink::Connecting) PublishLocked(topics_.Printer(), LinkWord(now.link));
    size_t published = 0;
    for (const ErrorStanding& standing : now.errors) {
        if (!standing.known) continue;
        PublishErrorLocked(standing);
        ++published;
    }
    PublishSummaryLocked(now, true);
    return published;
}

void MqttBridge::ErrorsKnown(const RaisedErrors& now) {
    std::lock_guard<std::mutex> hold(lock_);
    // While offline the next connection publishes them.
    if (!connected_ || stopping_) return;
    for (const ErrorStanding& standing : now.errors) {
        if (standing.known) PublishErrorLocked(standing);
    }
    PublishSummaryLocked(now, false);
}

void MqttBridge::LinkChanged(const RaisedErrors& now) {
    std::lock_guard<std::mutex> hold(lock_);
    // A Connecting link is never published, here as in PublishAllLocked.
    if (now.link == PrinterLink::Connecting || !connected_ || stopping_) return;
    PublishLocked(topics_.Printer(), LinkWord(now.link));
    // The summary says how fresh it is too.
    PublishSummaryLocked(now, false);
}

void MqttBridge::Changed(const ErrorDescription& error, const RaisedErrors& now) {
    // now belongs to the caller, so the lookup runs before lock_ is taken; an error missing from
    // now or not yet known publishes nothing.
    const ErrorStanding* standing = now.Find(error);
    if (standing == nullptr || !standing->known) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (!connected_ || stopping_) return;
    PublishErrorLocked(*standing);
    PublishSummaryLocked(now, false);
}

// OnConnected and OnPublished copy these handlers under lock_ and call them after releasing it, so
// the handlers run without lock_ held.
void MqttBridge::SetEventHandlers(Handlers handlers) {
    std::lock_guard<std::mutex> hold(lock_);
    events_ = std::move(handlers);
}

// Events are neither retained nor coalesced: each gets its own message id, mapped to seq so that
// OnPublished can hand seq to events_.acknowledged. False tells the caller the event was not
// queued, while disconnected, stopping, or when the client refuses it.
bool MqttBridge::PublishEvent(int64_t seq, const std::string& payload) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!connected_ || stopping_) return false;
    const Result<int> id = client_->Publish(topics_.Events(), payload, false);
    if (!id) {
        log_(Severity::Warning, "mqtt: " + id.Problem());
        return false;
    }
    eventsInFlight_[id.Value()] = seq;
    return true;
}

void MqttBridge::OnFailed(const MosquittoClient::Attempt& attempt, const ConnectionFailure& failure,
                          const MosquittoClient::Next& next) {
    using Cause = ConnectionFailure::Cause;
    // Falling back to MQTT 3.1.1 on the same broker is only an Info line, since that attempt
    // follows without a pause.
    if (next.otherVersion) {
        LogReason(Severity::Info,
                  "mqtt: the broker at " + attempt.broker.Text() +
                      (failure.cause == Cause::BadVersion
                           ? " does not speak MQTT 5"
                           : " closed the connection on MQTT 5 without an answer") +
                      "; trying MQTT 3.1.1",
                  "");
        return;
    }
    std::string hint;
    switch (failure.cause) {
        case Cause::BadCredentials:
        case Cause::NotAuthorised:
            hint = settings_.hasCredentials ? "; check the user and password of --mqtt-credentials"
                                            : "; it may need --mqtt-credentials";
            break;
        // Under auto the client falls back by itself, and under 3.1.1 no version is left to try,
        // so the hint is for an explicit MQTT 5 only.
        case Cause::BadVersion:
            if (settings_.protocol == MqttProtocol::V5)
                hint = "; --mqtt-protocol auto or 3.1.1 speaks to it";
            break;
        case Cause::Closed:
            // What a broker that speaks only 3.1.1 may do with an MQTT 5 CONNECT.
            if (attempt.mqtt5 && settings_.protocol == MqttProtocol::V5) {
                hint =
                    "; a broker that speaks only MQTT 3.1.1 does this: --mqtt-protocol auto or "
                    "3.1.1 speaks to it";
            }
            break;
        case Cause::Tls:
            hint = "; check --mqtt-cafile and the broker's certificate";
            break;
        case Cause::TlsName:
            hint = "; give --mqtt a name the certificate holds";
            break;
        case Cause::TlsDates:
            hint = "; check the certificate's dates and this machine's clock";
            break;
        case Cause::TlsExpected:
            hint = "; give --mqtt-cafile";
            break;
        default:
            break;
    }
    // The tail (retrying, or the next broker) stays outside the throttled text, so repeats of one
    // failure are counted together whichever broker comes next.
    LogReason(Severity::Warning,
              "mqtt: cannot connect to the broker at " + attempt.broker.Text() + " with " +
                  attempt.Version() + ": " + failure.Text() + hint,
              next.otherBroker ? "; trying " + next.attempt.broker.Text() : "; retrying");
}

// reasons_ decides, under reasonsLock_, whether this line goes out and how many like it were held
// back before; log_ runs after that lock is released.
void MqttBridge::LogReason(Severity severity, const std::string& line, const std::string& tail) {
    size_t heldBack = 0;
    {
        std::lock_guard<std::mutex> hold(reasonsLock_);
        if (!reasons_.Admit(line, std::chrono::steady_clock::now(), &heldBack)) return;
    }
    log_(severity, line +
                       (heldBack == 0 ? std::string()
                                      : " (" + std::to_string(heldBack) +
                                            " more times like this in the last minute)") +
                       tail);
}

// For each accepted connection: reasons_ is reset, then the subscriptions, the bookkeeping and the
// republishing all happen under one hold of lock_, and the log lines and event handlers run after
// it.
void MqttBridge::OnConnected(const MosquittoClient::Attempt& attempt) {
    {
        std::lock_guard<std::mutex> hold(reasonsLock_);
        reasons_.Reset();
    }
    bool otherBroker = false;
    size_t published = 0;
    std::string problem;
    std::function<void()> eventsConnected;
    std::function<void()> eventsMoved;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A connection that arrives during Stop stays unused: connected_ stays false, so Stop
        // sends no "offline" on it.
        if (stopping_) return;
        connected_ = true;
        // Only a connection after an earlier one to a different broker counts as a move; the first
        // leaves broker_ empty. A connection to b:1883 after a:1883 calls eventsMoved.
        otherBroker = !broker_.empty() && broker_ != attempt.broker.Text();
        broker_ = attempt.broker.Text();
        // Answers and history requests keep their retain flag live too, so that a retained one
        // is refused whenever it comes; the hub's status needs only to tell old news from new.
        using Retain = MosquittoClient::RetainFlag;
        std::vector<std::pair<std::string, Retain>> filters = {
            {topics_.AnswerFilter(), Retain::AsPublished},
            {topics_.PrinterAnswer(), Retain::AsPublished},
            {topics_.HistoryRequest(), Retain::AsPublished}};
        if (discovery_) filters.emplace_back(discovery_->HubStatus(), Retain::Stored);
        for (const auto& [filter, retain] : filters) {
            const Status subscribed = client_->Subscribe(filter, retain);
            // Only the first failed subscription is kept for the log; the rest are still tried.
            if (!subscribed && problem.empty()) problem = "mqtt: " + subscribed.Problem();
        }
        eventsConnected = events_.connected;
        if (otherBroker) eventsMoved = events_.otherBroker;
        // Taken under the lock: a change told meanwhile is published after this whole picture.
        published = PublishAllLocked(snapshot_());
    }
    if (!problem.empty()) log_(Severity::Warning, problem);
    log_(Severity::Info, "mqtt: connected to the broker at " + attempt.broker.Text() + " with " +
                             attempt.Version() + "; published " + topics_.Status() +
                             " online and " + std::to_string(published) + " error records" +
                             (discovery_ ? " and the hub's discovery configs" : ""));
    if (eventsMoved) eventsMoved();
    if (eventsConnected) eventsConnected();
}

void MqttBridge::OnDisconnected(const MosquittoClient::Attempt& attempt, int code,
                                const MosquittoClient::Next& next) {
    bool report = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Only a loss of a connection the bridge had taken, outside a stop and with a nonzero
        // code, is reported.
        report = connected_ && !stopping_ && code != 0;
        connected_ = false;
        // The next connection republishes every topic as it stands.
        outgoing_.clear();
        inFlight_.clear();
        // Events stay: libmosquitto sends what it has not had acknowledged again on the next
        // connection, with the same message ids, and their acknowledgements count then.
        repliesInFlight_.clear();
        // The reply budget starts empty again, so up to 256 replies may go out on the next
        // connection.
        replyBytesInFlight_ = 0;
    }
    if (report) {
        log_(Severity::Warning, "mqtt: connection to the broker at " + attempt.broker.Text() +
                                    " lost: " + MosquittoClient::ErrorText(code) +
                                    (next.otherBroker ? "; moving to " + next.attempt.broker.Text()
                                                      : "; reconnecting"));
    }
}

Result<std::shared_ptr<const ErrorDescription>> MqttBridge::FindError(const RaisedErrors& now,
                                                                      const std::string& guid) {
    // An empty list means no snapshot of the printer has arrived. Otherwise the GUID is looked up
    // among every error, raised or not, known or not.
    if (now.errors.empty()) return Fail("the host is still waiting for its printer");
    for (const ErrorStanding& standing : now.errors) {
        if (standing.error->guid == guid) return standing.error;
    }
    return Fail("the plugin publishes no error " + JsonStringLiteral(guid));
}

Result<std::shared_ptr<const ErrorDescription>> MqttBridge::FindNewestTaking(
    const RaisedErrors& now, const std::string& word) {
    // The word is checked before the snapshot, so a malformed word is refused for itself even
    // while the host waits for its printer.
    if (Status text = CheckAnswerText(word); !text) return text.Forward();
    if (now.errors.empty()) return Fail("the host is still waiting for its printer");
    if (now.RaisedCount() == 0) return Fail("no error is raised");
    const ErrorStanding* target = now.NewestTaking(word);
    if (target == nullptr) {
        // An error that no raised error takes is refused, with a note when the word is
        // kStateReactivate.
        return Fail("no raised error takes " + JsonStringLiteral(word) +
                    (word == kStateReactivate ? " (it goes to faults only)" : ""));
    }
    return target->error;
}

// The count held back in the ended window is logged first, at Info, then the line itself if
// admitted; both log_ calls run outside throttleLock_.
void MqttBridge::LogThrottled(LogThrottle& throttle, Severity severity, const std::string& line) {
    std::string heldBack;
    bool logged = false;
    {
        std::lock_guard<std::mutex> hold(throttleLock_);
        logged = throttle.Admit(std::chrono::steady_clock::now(), &heldBack);
    }
    if (!heldBack.empty()) log_(Severity::Info, "mqtt: " + heldBack);
    if (logged) log_(severity, line);
}

// Empty when the message names no response topic, or when CheckResponseTopic accepts it under this
// host's prefix; otherwise the reason, which refuses the request and sends its result to the
// fallback topic.
std::string MqttBridge::ResponseProblem(const MosquittoClient::Message& message) const {
    if (message.responseTopic.empty()) return std::string();
    return CheckResponseTopic(message.responseTopic, settings_.prefix).Problem();
}

// Sorts each subscribed message by topic: the hub's status, a history request, else an answer. An
// answer that fails a check is told at once through Answered; one that passes goes to answer_,
// whose callback calls Answered with the outcome.
void MqttBridge::OnMessage(const MosquittoClient::Message& message) {
    if (discovery_ && message.topic == discovery_->HubStatus()) {
        // A retained "online" is old news: the connection has published everything already.
        if (message.retained || message.payload != "online") return;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!connected_ || stopping_) return;
            PublishAllLocked(snapshot_());
        }
        log_(Severity::Info, "mqtt: the hub said online on " + discovery_->HubStatus() +
                                 "; published its discovery configs and the printer's records "
                                 "again");
        return;
    }
    if (message.topic == topics_.HistoryRequest()) {
        OnHistoryRequest(message);
        return;
    }
    // Where the result goes: the sender's response topic only where the host may publish there.
    const std::string responseProblem = ResponseProblem(message);
    // false sends the result to the shared results topic, also when the sender's response topic
    // was refused.
    const bool toSender = !message.responseTopic.empty() && responseProblem.empty();
    AnswerResult result;
    result.topic = message.topic;
    AnswerPayload answer;
    std::string& refusal = result.refusal;
    const bool printerWide = message.topic == topics_.PrinterAnswer();
    std::shared_ptr<const ErrorDescription> error;
    // ParseAnswer writes the GUID of an error's answer topic into result.guid; the printer-wide
    // topic names no error, and the newest raised error that takes the word is picked instead.
    if (!printerWide && !topics_.ParseAnswer(message.topic, &result.guid)) {
        refusal = "not an answer topic of this printer";
    } else if (message.retained) {
        // Kept by the broker, it would be handed over again on every subscription, long after
        // what it answered is gone.
        refusal =
            "the answer is retained: the broker keeps it for every later subscriber; publish "
            "answers without retain";
    } else {
        const Result<AnswerPayload> parsed = ParseAnswerPayload(message.payload);
        if (parsed) answer = parsed.Value();
        // parsed.Problem() is empty on success, so the error lookup below runs only for a payload
        // that parsed.
        refusal = parsed.Problem();
        result.word = answer.word;
        result.id = answer.origin.id;
        if (refusal.empty()) {
            const RaisedErrors now = snapshot_();
            Result<std::shared_ptr<const ErrorDescription>> found =
                printerWide ? FindNewestTaking(now, answer.word) : FindError(now, result.guid);
            if (found) {
                error = found.Value();
                result.guid = error->guid;
            } else {
                refusal = found.Problem();
            }
        }
        // A bad response topic is the last reason checked, so a message wrong in several ways is
        // refused for its topic, retain flag, payload or error first.
        if (refusal.empty()) refusal = responseProblem;
    }
    if (!refusal.empty()) {
        Answered(message, std::move(result), toSender, printerWide, "", "");
        return;
    }
    // The sink writes the word where the session runs its answers, and tells how it went.
    const std::string name = error->name;
    const std::string by = answer.origin.by;
    // The callback captures everything by value, so it needs nothing of this frame when the sink
    // calls it.
    answer_(error, answer.word, answer.origin,
            [this, message, result, toSender, printerWide, name, by](const Status& outcome) {
                AnswerResult told = result;
                if (!outcome) told.refusal = outcome.Problem();
                Answered(message, std::move(told), toSender, printerWide, name, by);
            });
}

// Taken and refused answers are counted by separate throttles, and a reply goes out either way.
void MqttBridge::Answered(const MosquittoClient::Message& message, AnswerResult result,
                          bool toSender, bool printerWide, const std::string& name,
                          const std::string& by) {
    if (!result.refusal.empty()) {
        LogThrottled(answersRefused_, Severity::Warning,
                     "mqtt: refused the answer on " + JsonStringLiteral(message.topic) + ": " +
                         result.refusal + "; nothing changed");
    } else {
        LogThrottled(answersTaken_, Severity::Info,
                     "mqtt: answer " + result.word + " to \"" + name + "\"" +
                         (printerWide ? ", the newest raised error that takes it," : "") +
                         " from the broker" + (by.empty() ? "" : " by " + JsonStringLiteral(by)));
    }
    Reply(message, AnswerResultJson(result), topics_.Results(), toSender,
          "the result of the answer");
}

// Checked in order: retained, no journal, bad payload, bad response topic, then whether
// historyReader_ takes the work; historyReader_ calls ServeHistory, and Run returning false means
// it took nothing more.
void MqttBridge::OnHistoryRequest(const MosquittoClient::Message& message) {
    const std::string responseProblem = ResponseProblem(message);
    const bool toSender = !message.responseTopic.empty() && responseProblem.empty();
    std::string refusal;
    size_t limit = 0;
    if (message.retained) {
        refusal =
            "the request is retained: the broker keeps it for every later subscriber; publish "
            "requests without retain";
    } else if (!history_) {
        refusal = "the host keeps no journal: run it with --journal FILE";
    } else {
        const Result<size_t> parsed = ParseHistoryRequest(message.payload);
        if (parsed) limit = parsed.Value();
        refusal = parsed.Problem();
    }
    if (refusal.empty()) refusal = responseProblem;
    if (refusal.empty() && !historyReader_.Run([this, message, limit, toSender] {
            ServeHistory(message, limit, toSender);
        })) {
        std::lock_guard<std::mutex> hold(lock_);
        // stopping_ is read under lock_ to tell a stop from a full queue of requests.
        refusal = stopping_
                      ? "the host is stopping"
                      : "too many history requests: " + std::to_string(kHistoryRequestsWaiting) +
                            " wait for the journal already; ask again later";
    }
    if (!refusal.empty()) RefuseHistory(message, refusal, toSender);
}

void MqttBridge::ServeHistory(const MosquittoClient::Message& message, size_t limit,
                              bool toSender) {
    // Only the newest limit lines are kept, whatever the reader hands out.
    std::deque<std::string> newest;
    // With limit 3 and lines a to e handed out, newest ends as c, d, e; a limit of 0 keeps
    // nothing.
    const Status read = history_(limit, [&newest, limit](const std::string& line) {
        newest.push_back(line);
        if (newest.size() > limit) newest.pop_front();
        return true;
    });
    if (!read) {
        // The journal's path and SQLite's words are for the host's log, not for the broker.
        log_(Severity::Warning, "mqtt: the history request on " + JsonStringLiteral(message.topic) +
                                    " found the journal unreadable: " + read.Problem());
        RefuseHistory(message, "the host could not read its journal", toSender);
        return;
    }
    Reply(message, HistoryReplyJson(message.topic, limit, newest), topics_.HistoryResults(),
          toSender, "the reply to the history request");
}

// Logged through its own throttle, the refusal takes the same route as a served reply.
void MqttBridge::RefuseHistory(const MosquittoClient::Message& message, const std::string& reason,
                               bool toSender) {
    LogThrottled(
        historyRefused_, Severity::Warning,
        "mqtt: refused the history request on " + JsonStringLiteral(message.topic) + ": " + reason);
    Reply(message, HistoryRefusalJson(message.topic, reason), topics_.HistoryResults(), toSender,
          "the reply to the history request");
}

// Publishes the reply unretained with QoS 1, with correlation data only toward the sender, and
// books its id and size so that OnPublished frees the budget on its PUBACK. Over the budget the
// reply is dropped: the waiting counts are read under lock_ and logged after it is released.
void MqttBridge::Reply(const MosquittoClient::Message& message, const std::string& payload,
                       const std::string& fallback, bool toSender, const std::string& what) {
    const std::string topic = toSender ? message.responseTopic : fallback;
    std::unique_lock<std::mutex> hold(lock_);
    if (repliesInFlight_.size() >= kRepliesInFlight ||
        replyBytesInFlight_ + payload.size() > kReplyBytesInFlight) {
        const std::string waiting = std::to_string(repliesInFlight_.size()) + " replies of " +
                                    std::to_string(replyBytesInFlight_ / 1024) + " KiB";
        hold.unlock();
        LogThrottled(repliesDropped_, Severity::Warning,
                     "mqtt: " + what + " on " + JsonStringLiteral(message.topic) +
                         " was not sent: " + waiting + " wait for the broker");
        return;
    }
    const Result<int> id =
        client_->PublishReply(topic, payload, toSender ? message.correlationData : std::string());
    // A failed publish books nothing, so the budget counts only replies that libmosquitto
    // accepted.
    if (id) {
        repliesInFlight_[id.Value()] = SentReply{payload.size(), topic, what};
        replyBytesInFlight_ += payload.size();
    }
    hold.unlock();
    if (!id) log_(Severity::Warning, "mqtt: " + id.Problem());
}

// The id is looked for among events, replies, retained topics and then the "offline" message; the
// first that holds it takes the acknowledgement.
void MqttBridge::OnPublished(int messageId) {
    std::unique_lock<std::mutex> hold(lock_);
    const auto event = eventsInFlight_.find(messageId);
    if (event != eventsInFlight_.end()) {
        const int64_t seq = event->second;
        eventsInFlight_.erase(event);
        const std::function<void(int64_t)> acknowledged = events_.acknowledged;
        // The handler is copied and called after unlocking, so it runs without lock_ held.
        hold.unlock();
        if (acknowledged) acknowledged(seq);
        return;
    }
    if (const auto reply = repliesInFlight_.find(messageId); reply != repliesInFlight_.end()) {
        replyBytesInFlight_ -= reply->second.bytes;
        repliesInFlight_.erase(reply);
        return;
    }
    const auto sent = inFlight_.find(messageId);
    if (sent != inFlight_.end()) {
        const std::string topic = sent->second;
        inFlight_.erase(sent);
        Outgoing& outgoing = outgoing_[topic];
        // Only the id the topic is waiting for releases it.
        if (outgoing.inFlight == messageId) outgoing.inFlight = -1;
        // During a stop the waiting payload stays unsent; while disconnected, OnDisconnected has
        // already cleared outgoing_.
        if (outgoing.inFlight < 0 && outgoing.waiting && connected_ && !stopping_) {
            outgoing.waiting = false;
            SendLocked(topic, outgoing, outgoing.next);
            outgoing.next.clear();
        }
        return;
    }
    // A negative offlineId_ matches nothing; a match wakes Stop, which waits on offlineTaken_.
    if (messageId != offlineId_ || offlineId_ < 0) return;
    offlineDone_ = true;
    offlineTaken_.notify_all();
}

// The client calls this before OnPublished for the same id, so the maps still hold it. The topic
// is found under lock_ and logged outside it; an id found nowhere is ignored.
void MqttBridge::OnRefused(int messageId, int reasonCode) {
    std::string topic;
    std::string what = "the message";
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (const auto reply = repliesInFlight_.find(messageId); reply != repliesInFlight_.end()) {
            topic = reply->second.topic;
            what = reply->second.what;
        } else if (const auto sent = inFlight_.find(messageId); sent != inFlight_.end()) {
            topic = sent->second;
        } else if (eventsInFlight_.count(messageId) != 0) {
            topic = topics_.Events();
            what = "the event";
        } else if (messageId == offlineId_) {
            topic = topics_.Status();
        }
    }
    if (topic.empty()) return;
    // A board that keeps asking on a topic this host may not write would repeat it endlessly.
    size_t heldBack = 0;
    // Refusals are counted per topic, so a broker that refuses every reply on one topic logs the
    // first and a count of the rest.
    if (!refusals_.Admit(topic, std::chrono::steady_clock::now(), &heldBack)) return;
    log_(Severity::Warning, "mqtt: the broker refused " + what + " on " + JsonStringLiteral(topic) +
                                ": " + ReasonCodeText(reasonCode) +
                                (reasonCode == MQTT_RC_NOT_AUTHORIZED
                                     ? "; its access rules do not let this host publish there"
                                     : "") +
                                (heldBack == 0 ? std::string()
                                               : " (" + std::to_string(heldBack) +
                                                     " more times like this in the last minute)"));
}

// stopped_ makes a second call return at once. stopping_ stops further publishing, the history
// request under way is answered, then a retained "offline" goes out with a wait of up to 5 s for
// its PUBACK before the client disconnects.
void MqttBridge::Stop() {
    if (stopped_ || !client_) return;
    stopped_ = true;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    // The request under way is answered while the connection still stands; those waiting are
    // not.
    historyReader_.Stop();
    bool taken = false;
    bool wasConnected = false;
    {
        std::unique_lock<std::mutex> hold(lock_);
        stopping_ = true;
        wasConnected = connected_;
        if (connected_) {
            const Result<int> offline = client_->Publish(topics_.Status(), "offline", true);
            offlineId_ = offline ? offline.Value() : -1;
            if (offline) {
                // wait_for releases lock_ while it waits, which OnPublished needs in order to set
                // offlineDone_; after 5 s without it, taken is false.
                taken = offlineTaken_.wait_for(hold, kOfflineWait, [this] { return offlineDone_; });
            }
        }
    }
    // Disconnect joins the network thread, so no handler runs after this line.
    client_->Disconnect();
    std::vector<std::string> heldBack;
    {
        std::lock_guard<std::mutex> hold(throttleLock_);
        // The counts these four throttles still hold are collected under throttleLock_ and logged
        // after it is released.
        for (LogThrottle* throttle :
             {&answersTaken_, &answersRefused_, &historyRefused_, &repliesDropped_}) {
            std::string line = throttle->Flush();
            if (!line.empty()) heldBack.push_back(std::move(line));
        }
    }
    for (const std::string& line : heldBack) log_(Severity::Info, "mqtt: " + line);
    // Three endings: never connected, "offline" acknowledged, or "offline" not confirmed, which
    // includes a publish of it that failed.
    if (!wasConnected) {
        log_(Severity::Info, "mqtt: stopped; " + BrokersPhrase(settings_.brokers) +
                                 (settings_.brokers.size() > 1 ? " were" : " was") +
                                 " not connected");
    } else if (taken) {
        log_(Severity::Info, "mqtt: published " + topics_.Status() + " offline and disconnected");
    } else {
        log_(Severity::Warning,
             "mqtt: disconnected; the broker did not confirm " + topics_.Status() + " offline");
    }
}
