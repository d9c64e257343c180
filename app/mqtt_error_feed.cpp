#include "app/mqtt_error_feed.h"

#include <vector>

#include "fleet/mqtt_bridge.h"
#include "session/error_watch.h"
#include "session/timeline_printer.h"

MqttErrorFeed::MqttErrorFeed(const HostOptions& options, const MqttCredentials* credentials,
                             TimelinePrinter& timeline) {
    MqttBridge::Settings settings;
    settings.host = options.mqttHost;
    settings.port = options.mqttPort;
    settings.printerId = options.printerId;
    settings.prefix = options.mqttPrefix;
    settings.hasCredentials = credentials != nullptr;
    if (credentials != nullptr) settings.credentials = *credentials;
    settings.caFile = options.mqttCaFile;
    settings.certFile = options.mqttCertFile;
    settings.keyFile = options.mqttKeyFile;
    TimelinePrinter* log = &timeline;
    bridge_ = std::make_unique<MqttBridge>(
        settings,
        // What the scenario's answer step and the panel's buttons do: the word goes into the
        // state property, and the plugin's detectors act on it. Answers come only after Attach
        // gave the bridge its errors.
        [this](const ErrorDescription& error, const std::string& word, const AnswerOrigin& origin) {
            watch_->Answer(error, word, origin);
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

void MqttErrorFeed::Attach(ErrorWatch& watch) {
    if (watch_ != nullptr) return;
    watch_ = &watch;
    bridge_->SetErrors(watch.Descriptions());
    MqttBridge* bridge = bridge_.get();
    following_ = watch.Follow([bridge](const ErrorNews& news) { bridge->StateChanged(news); });
}

void MqttErrorFeed::Stop() {
    if (following_) watch_->StopFollowing(*following_);
    following_.reset();
    bridge_->Stop();
}
