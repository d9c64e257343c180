#include "fleet/mqtt_bridge.h"

#include "fleet/answer_payload.h"
#include "fleet/error_answers.h"
#include "fleet/error_record.h"
#include "fleet/log_throttle.h"
#include "fleet/mosquitto_client.h"
#include "json/json_string_literal.h"

namespace {

// How long a stop waits for the broker to take the "offline" message.
constexpr std::chrono::seconds kOfflineWait(5);
// CONNACK codes of MQTT 3.1.1 that point at the credentials.
constexpr int kBadCredentials = 4;
constexpr int kNotAuthorised = 5;

}  // namespace

MqttBridge::MqttBridge(Settings settings, AnswerSink answer, Log log)
    : settings_(std::move(settings)),
      topics_(settings_.prefix, settings_.printerId),
      answer_(std::move(answer)),
      log_(std::move(log)) {}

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
    handlers.message = [this](const std::string& topic, const std::string& payload, bool retained) {
        OnMessage(topic, payload, retained);
    };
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
    state.value = news.value;
    state.since = news.time;
    state.answer = news.answer;
    state.known = true;
    // While offline the next connection republishes it.
    if (connected_ && !stopping_) PublishErrorLocked(index);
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
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return;
        connected_ = true;
        if (!client_->Subscribe(topics_.AnswerFilter(), &problem)) problem = "mqtt: " + problem;
        PublishLocked(topics_.Status(), "online");
        if (!link_.empty()) PublishLocked(topics_.Printer(), link_);
        for (size_t index = 0; index < states_.size(); ++index) {
            if (!states_[index].known) continue;
            PublishErrorLocked(index);
            ++published;
        }
    }
    if (!problem.empty()) log_(problem);
    log_("mqtt: connected to the broker at " + Broker() + "; published " + topics_.Status() +
         " online and " + std::to_string(published) + " error records");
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

void MqttBridge::OnMessage(const std::string& topic, const std::string& payload, bool retained) {
    std::string guid;
    std::string refusal;
    std::shared_ptr<const ErrorDescription> error;
    AnswerPayload answer;
    if (!topics_.ParseAnswer(topic, &guid)) {
        refusal = "not an answer topic of this printer";
    } else if (retained) {
        // Kept by the broker from some earlier time: what it answered may be long gone.
        refusal = "a retained answer is stale; answers are published without retain";
    } else {
        refusal = ParseAnswerPayload(payload, &answer);
        if (refusal.empty()) refusal = RefusalOfAnswer(guid, answer.word);
        if (refusal.empty()) refusal = FindError(guid, &error);
    }
    LogThrottle& throttle = refusal.empty() ? answersTaken_ : answersRefused_;
    std::string heldBack;
    const bool logged = throttle.Admit(std::chrono::steady_clock::now(), &heldBack);
    if (!heldBack.empty()) log_("mqtt: " + heldBack);
    if (!refusal.empty()) {
        if (logged) {
            log_("mqtt: refused the answer on " + JsonStringLiteral(topic) + ": " + refusal +
                 "; nothing changed");
        }
        return;
    }
    if (logged) {
        log_("mqtt: answer " + answer.word + " to \"" + error->name + "\" from the broker" +
             (answer.origin.by.empty() ? "" : " by " + JsonStringLiteral(answer.origin.by)));
    }
    answer_(*error, answer.word, answer.origin);
}

void MqttBridge::OnPublished(int messageId) {
    std::lock_guard<std::mutex> hold(lock_);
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
    for (LogThrottle* throttle : {&answersTaken_, &answersRefused_}) {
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
