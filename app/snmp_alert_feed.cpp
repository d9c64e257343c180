#include "app/snmp_alert_feed.h"

#include "session/timeline_printer.h"

SnmpAlertFeed::SnmpAlertFeed(const HostOptions& options, TimelinePrinter& timeline)
    : subagent_({options.snmpAgentx, 5}, table_, timeline.AsLog()) {}

SnmpAlertFeed::~SnmpAlertFeed() {
    Stop();
}

Status SnmpAlertFeed::Start() {
    return subagent_.Start();
}

void SnmpAlertFeed::Stop() {
    subagent_.Stop();
}

void SnmpAlertFeed::Changed(const RaisedErrors& now) {
    subagent_.Announce(table_.Update(now));
}

void SnmpAlertFeed::LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) {
    (void)event;
    Changed(now);
}

void SnmpAlertFeed::ErrorsKnown(const RaisedErrors& now) {
    Changed(now);
}

void SnmpAlertFeed::StateChanged(const ErrorNews& news, const RaisedErrors& now) {
    (void)news;
    Changed(now);
}

void SnmpAlertFeed::AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) {
    (void)answer;
    Changed(now);
}
