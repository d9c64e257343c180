#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "errors/answer_note.h"

struct ErrorDescription;
struct ErrorStanding;

// One error as the broker keeps it: the retained payload of PREFIX/ID/errors/GUID.
struct ErrorRecord {
    const ErrorDescription* error;
    std::string value;                            // the whole state value, e.g. "Active|7|7"
    std::chrono::system_clock::time_point since;  // when value last changed
    std::optional<AnswerNote> answer;             // the current occurrence's latest answer
    // While the error stands: when its occurrence began, and its number in the journal.
    std::optional<std::chrono::system_clock::time_point> raisedAt;
    int64_t occurrence = 0;
};

// The record of an error as the snapshot holds it.
ErrorRecord RecordOf(const ErrorStanding& standing);

// One JSON object, valid UTF-8 whatever the texts hold:
//   {"name": ..., "guid": ..., "state": "Active", "active": true, "parameters": ["7", "7"],
//    "title": ..., "body": ..., "remedy": ...,
//    "title_source": "host", "body_source": "host", "remedy_source": "catalogue",
//    "answers": [...], "since": RFC 3339 UTC, "printer_state_reason": IPP keyword,
//    "answered": null or {"answer": "OK", "source": "mqtt", "by": ..., "comment": ...,
//                         "id": ..., "at": RFC 3339 UTC},
//    "kind": "fault" or "maintenance_reminder",
//    "alarm": "unacknowledged", "acknowledged" or "cleared", "standing": true,
//    "raised_at": RFC 3339 UTC or null, "occurrence": N,
//    "acknowledged": null or {"answer": "OK", "label": "OK", "source": ..., "by": ...,
//                             "comment": ..., "id": ..., "at": RFC 3339 UTC},
//    "offered": [{"answer": "OK", "label": "OK"}, {"answer": "Reactivate", "label": "Check
//    again"}]}
// The texts are the ones the touch screen shows, with the parameters filled in. "active" is
// true while the error is outstanding (errors/state_value.h): raised, or answered and not
// cleared yet. "answered" tells a dashboard who answered the current occurrence last, from
// where; "by", "comment" and "id" are empty where the sender gave none. "alarm" is the error's
// alarm (errors/alarm_state.h): "standing" is true until the condition returns to normal, and
// "acknowledged" says by whom while an answer stands ("source" is empty for a word no entrance
// of this host wrote). "offered" are the buttons the touch screen shows for it, in order.
std::string ErrorRecordJson(const ErrorRecord& record);
