#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "errors/answer_note.h"

struct ErrorDescription;

// One error as the broker keeps it: the retained payload of PREFIX/ID/errors/GUID.
struct ErrorRecord {
    const ErrorDescription* error;
    std::string value;                            // the whole state value, e.g. "Active|7|7"
    std::chrono::system_clock::time_point since;  // when value last changed
    std::optional<AnswerNote> answer;             // the current occurrence's latest answer
};

// One JSON object, valid UTF-8 whatever the texts hold:
//   {"name": ..., "guid": ..., "state": "Active", "active": true, "parameters": ["7", "7"],
//    "title": ..., "body": ..., "remedy": ...,
//    "title_source": "host", "body_source": "host", "remedy_source": "catalogue",
//    "answers": [...], "since": RFC 3339 UTC, "printer_state_reason": IPP keyword,
//    "answered": null or {"answer": "OK", "source": "mqtt", "by": ..., "comment": ...,
//                         "id": ..., "at": RFC 3339 UTC}}
// The texts are the ones the touch screen shows, with the parameters filled in. "active" is
// true while the error is outstanding (errors/state_value.h): raised, or answered and not
// cleared yet. "answered" tells a dashboard who answered the current occurrence last, from
// where; "by", "comment" and "id" are empty where the sender gave none.
std::string ErrorRecordJson(const ErrorRecord& record);
