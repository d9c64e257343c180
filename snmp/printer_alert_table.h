#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "errors/printer_link.h"
#include "errors/printer_mib_mapping.h"
#include "errors/raised_errors.h"

// One row of prtAlertTable: an occurrence of an error, from its raise to its clear.
struct PrinterAlertRow {
    int32_t index = 0;  // prtAlertIndex
    PrinterMibAlert alert;
    // The host's title and body with the parameters filled in, at most 255 octets of UTF-8.
    std::string description;
    std::chrono::system_clock::time_point raisedAt;
};

// hrDeviceStatus and hrPrinterStatus values, and hrPrinterDetectedErrorState's two octets.
struct PrinterDeviceState {
    int32_t deviceStatus = 1;   // unknown(1) running(2) warning(3) down(5)
    int32_t printerStatus = 2;  // other(1) unknown(2) idle(3)
    uint8_t detected[2] = {0, 0};
};

// The alert table as the SNMP agent serves it, derived from the session's snapshot at each
// change. Its rules are the Printer MIB's: an error that stands (anything but Inactive) has a
// row; indexes rise from 1 and are never given twice in the life of the table; a cleared
// error's row goes; a new occurrence gets a new row. Thread-safe: the session's news thread
// updates it, the agent's thread reads it.
class PrinterAlertTable {
  public:
    // The rows added by this change that are critical, for the agent to announce.
    std::vector<PrinterAlertRow> Update(const RaisedErrors& now);

    std::vector<PrinterAlertRow> Rows() const;  // by rising index
    PrinterDeviceState DeviceState() const;
    uint32_t CriticalEvents() const;  // prtAlertCriticalEvents
    uint32_t AllEvents() const;       // prtAlertAllEvents
    // hrDeviceErrors: errors raised since the table was made.
    uint32_t DeviceErrors() const { return AllEvents(); }

  private:
    mutable std::mutex lock_;
    std::map<std::string, PrinterAlertRow> rows_;  // by error GUID; guarded by lock_
    int32_t lastIndex_ = 0;                        // guarded by lock_
    uint32_t criticalEvents_ = 0;                  // guarded by lock_
    uint32_t allEvents_ = 0;                       // guarded by lock_
    PrinterLink link_ = PrinterLink::Connecting;   // guarded by lock_
};
