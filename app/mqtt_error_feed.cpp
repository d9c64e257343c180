#include "app/mqtt_error_feed.h"

#include <vector>

#include "app/mqtt_settings.h"
#include "fleet/mqtt_bridge.h"
#include "session/error_watch.h"
#include "session/event_relay.h"
#include "session/timeline_printer.h"

MqttErrorFeed::MqttErrorFeed(const HostOptions& options, const MqttCredentials* credentials,
                             TimelinePrinter& timeline)
    : printerId_(options.printerId), timeline_(timeline) {
    TimelinePrinter* log = &timeline;
    bridge_ = std::make_unique<MqttBridge>(
        MqttSettingsOf(options, credentials),
        // What the scenario's answer step and the panel's buttons do: the word goes into the
        // state property, and the plugin's detectors act on it. Answers come only after Attach
        // gave the bridge its errors.
        [this](const ErrorDescription& error, const std::string& word, const AnswerOrigin& origin) {
            return watch_->Answer(error, word, origin);
        },
        [log](const std::string& line) { log->Note(line); });
}

MqttErrorFeed::~MqttErrorFeed() {
    Stop();
}

bool MqttErrorFeed::Start(std::string* problem) {
    return bridge_->Start(problem);
}

void MqttErrorFeed::PrinterLinkChanged(HostSession::PrinterLink link) {
    bridge_->PrinterLinkChanged(HostSession::LinkWord(link));
}

bool MqttErrorFeed::Attach(ErrorWatch& watch, AlarmJournal* journal, std::string* problem) {
    if (watch_ != nullptr) return true;
    watch_ = &watch;
    bridge_->SetErrors(watch.Descriptions());
    MqttBridge* bridge = bridge_.get();
    following_ = watch.Follow([bridge](const ErrorNews& news) { bridge->StateChanged(news); });
    if (journal == nullptr) return true;
    TimelinePrinter* log = &timeline_;
    events_ = EventRelay::Start(
        *journal, *bridge_, printerId_, [log](const std::string& line) { log->Problem(line); },
        problem);
    return events_ != nullptr;
}

void MqttErrorFeed::Stop() {
    if (following_) watch_->StopFollowing(*following_);
    following_.reset();
    bridge_->Stop();
    // After the bridge, so that the events the broker took until then count as published.
    events_.reset();
}
