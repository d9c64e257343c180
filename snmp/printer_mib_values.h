#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "snmp/printer_alert_table.h"

// What the SNMP agent serves, as plain values: the printer's row of the Host Resources MIB's
// device and printer tables, its two alert counters of the Printer MIB's general table and the
// alert table. Independent of the SNMP library, so that the answers can be checked alone.

using MibOid = std::vector<uint32_t>;

struct MibValue {
    enum class Type { Integer, OctetString, ObjectId, TimeTicks, Counter32 };
    MibOid name;
    Type type = Type::Integer;
    int64_t number = 0;  // Integer, TimeTicks, Counter32
    std::string octets;  // OctetString
    MibOid objectId;     // ObjectId
};

// The printer's hrDeviceIndex. net-snmp's own host-resources module numbers its devices
// type * 65536 + n, below 1,441,792 for every type it knows, so this index never meets one of
// them and both rows stand side by side in hrDeviceTable.
constexpr uint32_t kPrinterDeviceIndex = 2000001;

// Each subtree the agent registers with its master: the alert table's entry whole, and each
// single value of the shared tables alone, so that the master's own rows there stay its own.
std::vector<MibOid> PrinterMibRegistrations();

// Every value served, in OID order. uptimeTicks is the agent's sysUpTime now (hundredths of a
// second; a subagent keeps its master's) and now the wall clock, so that each alert's time is
// sysUpTime at its raise (0 for an alert raised before the agent started).
std::vector<MibValue> PrinterMibValues(const PrinterAlertTable& table, uint32_t uptimeTicks,
                                       std::chrono::system_clock::time_point now);

// The value at exactly name; null when none is served there.
const MibValue* FindMibValue(const std::vector<MibValue>& values, const MibOid& name);
// The first value after name that lies under subtree; null when none does.
const MibValue* NextMibValue(const std::vector<MibValue>& values, const MibOid& name,
                             const MibOid& subtree);

// printerV2Alert's OID, and its varbinds for a row (prtAlertIndex, prtAlertSeverityLevel,
// prtAlertGroup, prtAlertGroupIndex, prtAlertLocation, prtAlertCode, each of the row).
MibOid PrinterV2AlertOid();
std::vector<MibValue> PrinterV2AlertVarbinds(const PrinterAlertRow& row);

// "1.3.6.1.2.1.43", for messages and tests.
std::string OidText(const MibOid& name);
