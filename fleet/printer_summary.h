#pragma once

#include <string>
#include <vector>

#include "errors/raised_errors.h"

// What is raised on the printer now, in one retained payload (PREFIX/ID/summary), so that a
// dashboard or a hub reads the whole picture from one topic instead of 24 records:
//   {"faults_raised": 1, "maintenance_due": 0, "printer_link": "connected",
//    "newest": {"name": ..., "guid": ...},
//    "faults": [{"name": ..., "guid": ..., "state": "Active", "parameters": ["7"],
//                "title": ..., "body": ..., "remedy": ..., "raised_since": RFC 3339 UTC}],
//    "maintenance": [...]}
// "faults" and "maintenance" (the reminders that are due) are newest first; "newest" is the
// newest raised error of either kind, the one an "OK" on PREFIX/ID/answer goes to, or null.
// "raised_since" is when the error's occurrence began, whatever happened to the host since.
// "printer_link" is the link word (errors/printer_link.h): while it is not "connected" the
// summary holds what the host saw last.
std::string PrinterSummaryJson(const RaisedErrors& snapshot);
