#pragma once

#include <chrono>
#include <string>

struct ErrorDescription;

// One error as the broker keeps it: the retained payload of PREFIX/ID/errors/GUID.
struct ErrorRecord {
    const ErrorDescription* error;
    std::string value;                            // the whole state value, e.g. "Active|7|7"
    std::chrono::system_clock::time_point since;  // when value last changed
};

// One JSON object, valid UTF-8 whatever the texts hold:
//   {"name": ..., "guid": ..., "state": "Active", "active": true, "parameters": ["7", "7"],
//    "title": ..., "body": ..., "remedy": ...,
//    "title_source": "host", "body_source": "host", "remedy_source": "catalogue",
//    "answers": [...], "since": RFC 3339 UTC, "printer_state_reason": IPP keyword}
// The texts are the ones the touch screen shows, with the parameters filled in. "active" is
// true while the error is outstanding (errors/state_value.h): raised, or answered and not
// cleared yet.
std::string ErrorRecordJson(const ErrorRecord& record);
