#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/result.h"
#include "snmp/printer_alert_table.h"

// An AgentX subagent (RFC 2741) on net-snmp's agent library that serves the printer's alert
// table and Host Resources entries read-only to a master agent, and sends printerV2Alert through
// it. net-snmp is not thread-safe, so every call into it happens on the subagent's own thread:
// requests are answered from the table as it stands, and the notifications asked for by other
// threads wait in a queue that wakes that thread. While the master is away the subagent tries
// again every ping interval and registers everything again when it is back; it logs one line on
// the loss and one on each registration. One per process: net-snmp's state is global.
class AgentxSubagent {
  public:
    struct Settings {
        std::string socket;   // a path, or tcp:HOST:PORT, as net-snmp reads it
        int pingSeconds = 5;  // how often the master is checked, and tried again when away
    };

    AgentxSubagent(Settings settings, const PrinterAlertTable& table, Log log);
    AgentxSubagent(const AgentxSubagent&) = delete;
    AgentxSubagent& operator=(const AgentxSubagent&) = delete;
    ~AgentxSubagent();

    // Starts the thread. Fails (one line) when another subagent runs in this process or the
    // thread cannot be woken. A master that is not there yet is no failure.
    Status Start();
    // Sends printerV2Alert for each row, on the subagent's thread; dropped while no master
    // listens.
    void Announce(const std::vector<PrinterAlertRow>& rows);
    void Stop();

    // Called by net-snmp on the subagent's thread.
    void Connected();
    void Disconnected();
    void LibraryLine(int priority, const std::string& line);

  private:
    void Run();
    void SendQueued();

    const Settings settings_;
    const PrinterAlertTable& table_;
    const Log log_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex queueLock_;
    // Wakes the subagent's thread; -1 before the start and after the stop. Its value is
    // guarded by queueLock_; the subagent's thread reads it while it runs.
    int wakeFd_ = -1;
    std::vector<PrinterAlertRow> queue_;  // guarded by queueLock_
    // The subagent's thread only.
    bool connected_ = false;
    bool everConnected_ = false;
    bool starting_ = true;
};
