#pragma once

#include <chrono>
#include <string>

// One error as the broker keeps it: the retained payload of PREFIX/ID/errors/GUID.
struct ErrorRecord {
    std::string guid;
    std::string name;
    std::string value;  // the whole state value, e.g. "Active|7|7"
    std::string body;   // the catalogue's texts; empty where the host uses its own
    std::string remedy;
    std::chrono::system_clock::time_point since;  // when value last changed
};

// One JSON object, valid UTF-8 whatever the texts hold:
//   {"name": ..., "guid": ..., "state": "Active", "active": true, "parameters": ["7", "7"],
//    "body": ... or null, "remedy": ... or null, "answers": [...], "since": RFC 3339 UTC,
//    "printer_state_reason": IPP keyword}
// An error is active while its state word is anything but "Inactive": raised, being
// re-evaluated, or holding an answer that has not cleared it yet.
std::string ErrorRecordJson(const ErrorRecord& record);
