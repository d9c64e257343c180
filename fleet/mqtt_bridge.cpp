#include "fleet/mqtt_bridge.h"

#include "errors/state_value.h"
#include "errors/state_vocabulary.h"
#include "fleet/answer_payload.h"
#include "fleet/error_answers.h"
#include "fleet/error_record.h"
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
// Answer results the broker has not acknowledged yet; a sender that floods the host with
// answers gets no more, so that the host's memory stays bounded.
constexpr size_t kResultsInFlight = 64;
// CONNACK reason codes of MQTT 5 that point at the credentials.
constexpr int kBadCredentials = 134;
constexpr int kNotAuthorised = 135;

}  // namespace

MqttBridge::MqttBridge(Settings settings, AnswerSink answer, Log log)
    : settings_(std::move(settings)),
      topics_(settings_.prefix, settings_.printerId),
      answer_(std::move(answer)),
      log_(std::move(log)) {
    if (!settings_.discoveryPrefix.empty()) {
        discovery_ = std::make_unique<HomeAssistantDiscovery>(
            settings_.discoveryPrefix, settings_.prefix, settings_.printerId, VOREL_VERSION);
    }
}

MqttBridge::~MqttBridge() {
    Stop();
}

std::string MqttBridge::Broker() const {
    return settings_.host + ":" + std::to_string(settings_.port);
}

bool MqttBridge::Start(std::string* problem) {
    MosquittoClient::Handlers handlers;
    handlers.connected = [this](int code) { OnConnected(code); };
    handlers.disconnected = [this](int code) { OnDisconnected(code); };
    handlers.message = [this](const MosquittoClient::Message& message) { OnMessage(message); };
    handlers.published = [this](int id) { OnPublished(id); };
    handlers.trouble = [this](const std::string& problem) {
        log_("mqtt: the broker at " + Broker() + ": " + problem + "; retrying");
    };
    client_ = std::make_unique<MosquittoClient>("vorel-host-" + settings_.printerId, handlers);
    if (!client_->SetWill(topics_.Status(), "offline", problem)) return false;
    if (settings_.hasCredentials &&
        !client_->SetCredentials(settings_.credentials.user, settings_.credentials.password,
                                 problem)) {
        return false;
    }
    if (!settings_.caFile.empty() &&
        !client_->SetTls(settings_.caFile, settings_.certFile, settings_.keyFile, problem)) {
        return false;
    }
    std::string firstAttempt;
    if (!client_->Connect(settings_.host, settings_.port, &firstAttempt)) {
        *problem = firstAttempt;
        return false;
    }
    log_("mqtt: connecting to the broker at " + Broker() + " as " + topics_.Status() +
         (settings_.caFile.empty() ? "" : " over TLS") +
         (settings_.hasCredentials ? " with user " + settings_.credentials.user : "") +
         (firstAttempt.empty() ? std::string()
                               : "; not reachable yet (" + firstAttempt + "), retrying"));
    return true;
}

void MqttBridge::PublishLocked(const std::string& topic, const std::string& payload) {
    Outgoing& outgoing = outgoing_[topic];
    if (outgoing.inFlight >= 0) {
        outgoing.next = payload;
        outgoing.waiting = true;
        return;
    }
    SendLocked(topic, outgoing, payload);
}

void MqttBridge::SendLocked(const std::string& topic, Outgoing& outgoing,
                            const std::string& payload) {
    std::string problem;
    const int id = client_->Publish(topic, payload, true, &problem);
    if (id < 0) {
        log_("mqtt: " + problem);
        return;
    }
    outgoing.inFlight = id;
    inFlight_[id] = topic;
}

void MqttBridge::PublishErrorLocked(size_t index) {
    const ErrorDescription& error = *errors_[index];
    const State& state = states_[index];
    PublishLocked(topics_.Error(error.guid),
                  ErrorRecordJson(ErrorRecord{&error, state.value, state.since, state.answer}));
}

std::vector<RaisedError> MqttBridge::RaisedLocked() const {
    std::vector<RaisedError> raised;
    for (size_t index = 0; index < states_.size(); ++index) {
        const State& state = states_[index];
        if (!state.known || !IsRaised(PhaseOf(FirstStateField(state.value)))) continue;
        raised.push_back({errors_[index], state.value, state.raisedAt});
    }
    SortNewestFirst(&raised);
    return raised;
}

void MqttBridge::PublishSummaryLocked(bool force) {
    if (!errorsSet_) return;
    std::string summary = PrinterSummaryJson(RaisedLocked());
    if (!force && summary == summary_) return;
    summary_ = std::move(summary);
    PublishLocked(topics_.Summary(), summary_);
}

size_t MqttBridge::PublishAllLocked() {
    if (discovery_) {
        for (const HomeAssistantDiscovery::Message& config : discovery_->Configs()) {
            PublishLocked(config.topic, config.payload);
        }
    }
    PublishLocked(topics_.Status(), "online");
    if (!link_.empty()) PublishLocked(topics_.Printer(), link_);
    size_t published = 0;
    for (size_t index = 0; index < states_.size(); ++index) {
        if (!states_[index].known) continue;
        PublishErrorLocked(index);
        ++published;
    }
    PublishSummaryLocked(true);
    return published;
}

void MqttBridge::SetErrors(Errors errors) {
    std::lock_guard<std::mutex> hold(lock_);
    if (errorsSet_) return;
    errorsSet_ = true;
    errors_ = std::move(errors);
    states_.assign(errors_.size(), State{});
}

void MqttBridge::PrinterLinkChanged(const std::string& word) {
    std::lock_guard<std::mutex> hold(lock_);
    if (link_ == word) return;
    link_ = word;
    if (connected_ && !stopping_) PublishLocked(topics_.Printer(), link_);
}

void MqttBridge::StateChanged(const ErrorNews& news) {
    std::lock_guard<std::mutex> hold(lock_);
    const size_t index = news.error->index;
    if (index >= states_.size() || errors_[index] != news.error) return;
    State& state = states_[index];
    if (state.known && state.value == news.value) return;
    const bool wasRaised = state.known && IsRaised(PhaseOf(FirstStateField(state.value)));
    if (!wasRaised && IsRaised(news.Phase())) state.raisedAt = news.time;
    state.value = news.value;
    state.since = news.time;
    state.answer = news.answer;
    state.known = true;
    // While offline the next connection republishes it.
    if (!connected_ || stopping_) return;
    PublishErrorLocked(index);
    PublishSummaryLocked(false);
}

void MqttBridge::SetEventHandlers(EventHandlers handlers) {
    std::lock_guard<std::mutex> hold(lock_);
    events_ = std::move(handlers);
}

bool MqttBridge::PublishEvent(int64_t seq, const std::string& payload) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!connected_ || stopping_) return false;
    std::string problem;
    const int id = client_->Publish(topics_.Events(), payload, false, &problem);
    if (id < 0) {
        log_("mqtt: " + problem);
        return false;
    }
    eventsInFlight_[id] = seq;
    return true;
}

void MqttBridge::OnConnected(int code) {
    if (code != 0) {
        std::string hint;
        if (code == kBadCredentials || code == kNotAuthorised) {
            hint = settings_.hasCredentials ? " (check the user and password of --mqtt-credentials)"
                                            : " (it may need --mqtt-credentials)";
        }
        log_("mqtt: the broker at " + Broker() + " refused the connection: " +
             MosquittoClient::RefusalText(code) + hint + "; retrying");
        return;
    }
    size_t published = 0;
    std::string problem;
    std::function<void()> eventsConnected;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return;
        connected_ = true;
        std::vector<std::string> filters = {topics_.AnswerFilter(), topics_.PrinterAnswer()};
        if (discovery_) filters.push_back(discovery_->HubStatus());
        for (const std::string& filter : filters) {
            std::string why;
            if (!client_->Subscribe(filter, &why) && problem.empty()) problem = "mqtt: " + why;
        }
        eventsConnected = events_.connected;
        published = PublishAllLocked();
    }
    if (!problem.empty()) log_(problem);
    log_("mqtt: connected to the broker at " + Broker() + "; published " + topics_.Status() +
         " online and " + std::to_string(published) + " error records" +
         (discovery_ ? " and the hub's discovery configs" : ""));
    if (eventsConnected) eventsConnected();
}

void MqttBridge::OnDisconnected(int code) {
    bool report = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        report = connected_ && !stopping_ && code != 0;
        connected_ = false;
        // The next connection republishes every topic as it stands.
        outgoing_.clear();
        inFlight_.clear();
        // Events not acknowledged are sent again from the journal after the next connection.
        eventsInFlight_.clear();
        resultsInFlight_.clear();
    }
    if (report) {
        log_("mqtt: connection to the broker at " + Broker() +
             " lost: " + MosquittoClient::ErrorText(code) + "; reconnecting");
    }
}

std::string MqttBridge::FindError(const std::string& guid,
                                  std::shared_ptr<const ErrorDescription>* error) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!errorsSet_) return "the host is still waiting for its printer";
    for (const std::shared_ptr<const ErrorDescription>& candidate : errors_) {
        if (candidate->guid != guid) continue;
        *error = candidate;
        return "";
    }
    return "the plugin publishes no error " + JsonStringLiteral(guid);
}

std::string MqttBridge::FindNewestTaking(const std::string& word,
                                         std::shared_ptr<const ErrorDescription>* error) {
    if (std::string refusal = RefusalOfAnswerText(word); !refusal.empty()) return refusal;
    std::lock_guard<std::mutex> hold(lock_);
    if (!errorsSet_) return "the host is still waiting for its printer";
    const std::vector<RaisedError> raised = RaisedLocked();
    if (raised.empty()) return "no error is raised";
    const RaisedError* target = NewestTaking(raised, word);
    if (target == nullptr) {
        return "no raised error takes " + JsonStringLiteral(word) +
               (word == kStateReactivate ? " (it goes to faults only)" : "");
    }
    *error = target->error;
    return "";
}

void MqttBridge::OnMessage(const MosquittoClient::Message& message) {
    if (discovery_ && message.topic == discovery_->HubStatus()) {
        // A retained "online" is old news: the connection has published everything already.
        if (message.retained || message.payload != "online") return;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!connected_ || stopping_) return;
            PublishAllLocked();
        }
        log_("mqtt: the hub said online on " + discovery_->HubStatus() +
             "; published its discovery configs and the printer's records again");
        return;
    }
    // Where the result goes: the sender's response topic only where the host may publish there.
    const std::string responseProblem =
        message.responseTopic.empty()
            ? std::string()
            : ResponseTopicProblem(message.responseTopic, settings_.prefix);
    const bool toSender = !message.responseTopic.empty() && responseProblem.empty();
    AnswerResult result;
    result.topic = message.topic;
    std::shared_ptr<const ErrorDescription> error;
    AnswerPayload answer;
    std::string& refusal = result.refusal;
    const bool printerWide = message.topic == topics_.PrinterAnswer();
    if (!printerWide && !topics_.ParseAnswer(message.topic, &result.guid)) {
        refusal = "not an answer topic of this printer";
    } else if (message.retained) {
        // Kept by the broker from some earlier time: what it answered may be long gone.
        refusal = "a retained answer is stale; answers are published without retain";
    } else {
        refusal = ParseAnswerPayload(message.payload, &answer);
        result.word = answer.word;
        result.id = answer.origin.id;
        if (refusal.empty() && printerWide) {
            refusal = FindNewestTaking(answer.word, &error);
            if (refusal.empty()) result.guid = error->guid;
        } else if (refusal.empty()) {
            refusal = RefusalOfAnswer(result.guid, answer.word);
            if (refusal.empty()) refusal = FindError(result.guid, &error);
        }
        if (refusal.empty()) refusal = responseProblem;
    }
    LogThrottle& throttle = refusal.empty() ? answersTaken_ : answersRefused_;
    std::string heldBack;
    const bool logged = throttle.Admit(std::chrono::steady_clock::now(), &heldBack);
    if (!heldBack.empty()) log_("mqtt: " + heldBack);
    if (refusal.empty() && !answer_(*error, answer.word, answer.origin)) {
        refusal = "the error is not this host's";
    }
    if (!refusal.empty()) {
        if (logged) {
            log_("mqtt: refused the answer on " + JsonStringLiteral(message.topic) + ": " +
                 refusal + "; nothing changed");
        }
    } else if (logged) {
        log_("mqtt: answer " + answer.word + " to \"" + error->name + "\"" +
             (printerWide ? ", the newest raised error that takes it," : "") + " from the broker" +
             (answer.origin.by.empty() ? "" : " by " + JsonStringLiteral(answer.origin.by)));
    }
    Reply(message, result, toSender);
}

void MqttBridge::Reply(const MosquittoClient::Message& message, const AnswerResult& result,
                       bool toSender) {
    const std::string topic = toSender ? message.responseTopic : topics_.Results();
    std::unique_lock<std::mutex> hold(lock_);
    if (resultsInFlight_.size() >= kResultsInFlight) {
        std::string heldBack;
        const bool logged = resultsDropped_.Admit(std::chrono::steady_clock::now(), &heldBack);
        hold.unlock();
        if (!heldBack.empty()) log_("mqtt: " + heldBack);
        if (logged) {
            log_("mqtt: the result of the answer on " + JsonStringLiteral(message.topic) +
                 " was not sent: " + std::to_string(kResultsInFlight) +
                 " results wait for the broker");
        }
        return;
    }
    std::string problem;
    const int id =
        client_->PublishReply(topic, AnswerResultJson(result),
                              toSender ? message.correlationData : std::string(), &problem);
    if (id >= 0) resultsInFlight_.insert(id);
    hold.unlock();
    if (id < 0) log_("mqtt: " + problem);
}

void MqttBridge::OnPublished(int messageId) {
    std::unique_lock<std::mutex> hold(lock_);
    const auto event = eventsInFlight_.find(messageId);
    if (event != eventsInFlight_.end()) {
        const int64_t seq = event->second;
        eventsInFlight_.erase(event);
        const std::function<void(int64_t)> acknowledged = events_.acknowledged;
        hold.unlock();
        if (acknowledged) acknowledged(seq);
        return;
    }
    if (resultsInFlight_.erase(messageId) > 0) return;
    const auto sent = inFlight_.find(messageId);
    if (sent != inFlight_.end()) {
        const std::string topic = sent->second;
        inFlight_.erase(sent);
        Outgoing& outgoing = outgoing_[topic];
        if (outgoing.inFlight == messageId) outgoing.inFlight = -1;
        if (outgoing.inFlight < 0 && outgoing.waiting && connected_ && !stopping_) {
            outgoing.waiting = false;
            SendLocked(topic, outgoing, outgoing.next);
            outgoing.next.clear();
        }
        return;
    }
    if (messageId != offlineId_ || offlineId_ < 0) return;
    offlineDone_ = true;
    offlineTaken_.notify_all();
}

void MqttBridge::Stop() {
    if (stopped_ || !client_) return;
    stopped_ = true;
    bool taken = false;
    bool wasConnected = false;
    {
        std::unique_lock<std::mutex> hold(lock_);
        stopping_ = true;
        wasConnected = connected_;
        if (connected_) {
            std::string problem;
            offlineId_ = client_->Publish(topics_.Status(), "offline", true, &problem);
            if (offlineId_ >= 0) {
                taken = offlineTaken_.wait_for(hold, kOfflineWait, [this] { return offlineDone_; });
            }
        }
    }
    client_->Disconnect();
    // The network thread has ended: its throttles are ours now.
    for (LogThrottle* throttle : {&answersTaken_, &answersRefused_, &resultsDropped_}) {
        const std::string heldBack = throttle->Flush();
        if (!heldBack.empty()) log_("mqtt: " + heldBack);
    }
    if (!wasConnected) {
        log_("mqtt: stopped; the broker at " + Broker() + " was not connected");
    } else if (taken) {
        log_("mqtt: published " + topics_.Status() + " offline and disconnected");
    } else {
        log_("mqtt: disconnected; the broker did not confirm " + topics_.Status() + " offline");
    }
}
