#include "app/mqtt_error_feed.h"

#include "app/mqtt_settings.h"
#include "fleet/mqtt_bridge.h"
#include "journal/history_report.h"
#include "session/event_relay.h"
#include "session/host_session.h"
#include "session/timeline_printer.h"

MqttErrorFeed::MqttErrorFeed(const HostOptions& options, const MqttCredentials* credentials,
                             HostSession& session)
    : session_(session), timeline_(session.Timeline()), printerId_(options.printerId) {
    HostSession* running = &session;
    bridge_ = std::make_unique<MqttBridge>(
        MqttSettingsOf(options, credentials), [running] { return running->Snapshot(); },
        // What the scenario's answer step and the panel's buttons do, on the session's answer
        // thread: the word goes into the state property, and the plugin's detectors act on it.
        [running](std::shared_ptr<const ErrorDescription> error, const std::string& word,
                  const AnswerOrigin& origin, std::function<void(const Status&)> done) {
            // Refused at once where it can be; checked again when it is written.
            if (Status checked = running->Errors().CheckAnswer(*error, word); !checked) {
                done(checked);
                return;
            }
            const bool queued = running->RunAnswer([running, error, word, origin, done] {
                done(running->Errors().Answer(*error, word, origin));
            });
            if (!queued) {
                done(Fail("the host is busy with " + std::to_string(HostSession::kAnswersWaiting) +
                          " answers already"));
            }
        },
        session.Timeline().AsLog(),
        // What `--history --json` prints, the newest lines only, read without the journal's
        // writer: SQLite's write-ahead log lets a reader in beside it.
        options.journal.empty()
            ? MqttBridge::History()
            : [path = options.journal](size_t newest,
                                       const std::function<bool(const std::string&)>& line) {
                  HistoryQuery query;
                  query.format = HistoryQuery::Format::Json;
                  query.newest = newest;
                  return WriteHistory(path, query, line);
              });
}

MqttErrorFeed::~MqttErrorFeed() {
    Stop();
}

Status MqttErrorFeed::Start() {
    return bridge_->Start();
}

void MqttErrorFeed::LinkChanged(const ConnectionEvent&, const RaisedErrors& now) {
    bridge_->LinkChanged(now);
}

void MqttErrorFeed::ErrorsKnown(const RaisedErrors& now) {
    bridge_->ErrorsKnown(now);
    AlarmJournal* journal = session_.Journal();
    if (journal == nullptr || events_) return;
    Result<std::unique_ptr<EventRelay>> relay =
        EventRelay::Start(*journal, *bridge_, printerId_, timeline_.AsLog());
    if (!relay) {
        timeline_.Problem("vorel-host: mqtt: the journal's events: " + relay.Problem() +
                          "; they stay in the journal");
        return;
    }
    events_ = std::move(relay).Value();
}

void MqttErrorFeed::StateChanged(const ErrorNews& news, const RaisedErrors& now) {
    bridge_->Changed(*news.error, now);
}

void MqttErrorFeed::AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) {
    bridge_->Changed(*answer.error, now);
}

void MqttErrorFeed::Stop() {
    bridge_->Stop();
    // After the bridge, so that the events the broker took until then count as published.
    events_.reset();
}
