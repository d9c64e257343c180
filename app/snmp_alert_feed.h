#pragma once

#include <memory>

#include "base/result.h"
#include "session/host_options.h"
#include "session/session_observer.h"
#include "snmp/agentx_subagent.h"
#include "snmp/printer_alert_table.h"

class TimelinePrinter;

// The printer's errors for SNMP monitors (docs/snmp.md), with --snmp-agentx: as an observer of
// the session it brings the alert table up to date with each snapshot and hands the subagent the
// critical alerts just added to announce. The subagent answers the master from its own thread,
// so a slow or absent master never holds up the session's news.
class SnmpAlertFeed : public SessionObserver {
  public:
    SnmpAlertFeed(const HostOptions& options, TimelinePrinter& timeline);
    SnmpAlertFeed(const SnmpAlertFeed&) = delete;
    SnmpAlertFeed& operator=(const SnmpAlertFeed&) = delete;
    ~SnmpAlertFeed() override;

    // Fails (one line) when the subagent cannot run in this host.
    Status Start();
    void Stop();

    void LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) override;
    void ErrorsKnown(const RaisedErrors& now) override;
    void StateChanged(const ErrorNews& news, const RaisedErrors& now) override;
    void AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) override;

  private:
    void Changed(const RaisedErrors& now);

    PrinterAlertTable table_;
    AgentxSubagent subagent_;
};
