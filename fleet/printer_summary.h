#pragma once

#include <string>
#include <vector>

#include "errors/raised_errors.h"

// What stands on the printer now, in one retained payload (PREFIX/ID/summary), so that a
// dashboard or a hub reads the whole picture from one topic instead of 24 records:
//   {"faults_raised": 1, "faults_standing": 2, "faults_unacknowledged": 1,
//    "maintenance_due": 0, "oldest_unacknowledged_since": RFC 3339 UTC or null,
//    "printer_link": "connected", "newest": {"name": ..., "guid": ...},
//    "faults": [{"name": ..., "guid": ..., "state": "Active", "parameters": ["7"],
//                "title": ..., "body": ..., "remedy": ..., "raised_since": RFC 3339 UTC,
//                and the alarm's members (fleet/alarm_fields.h)}],
//    "maintenance": [...]}
// "faults" and "maintenance" (the reminders that are due) are every standing error of the kind,
// acknowledged or not, newest first: an acknowledged fault stays until its condition returns to
// normal. "faults_raised" counts the faults the screen shows as raised (its own word);
// "maintenance_due" the standing reminders. "newest" is the newest raised error of either kind,
// the one an "OK" on PREFIX/ID/answer goes to, or null.
// "raised_since" is when the error's occurrence began, whatever happened to the host since.
// "printer_link" is the link word (errors/printer_link.h): while it is not "connected" the
// summary holds what the host saw last.
std::string PrinterSummaryJson(const RaisedErrors& snapshot);
