#pragma once

#include <cstdint>
#include <optional>

#include "errors/alarm_state.h"

class JsonObjectWriter;
struct ErrorDescription;

// The members every payload that shows an error adds for its alarm (errors/alarm_state.h), in
// an object the caller has begun:
//   "kind": "fault" or "maintenance_reminder",
//   "alarm": "unacknowledged", "acknowledged" or "cleared", "standing": true or false,
//   "raised_at": RFC 3339 UTC or null, "occurrence": N (0 when cleared or without a journal),
//   "acknowledged": null or {"answer": "OK", "label": "OK", "source": ..., "by": ...,
//                            "comment": ..., "id": ..., "at": RFC 3339 UTC},
//   "offered": [{"answer": "OK", "label": "OK"}, ...]: the buttons the touch screen shows.
// An answer as every payload tells it, or null: {"answer": "OK", ("label": "OK" when labelled
// gives the error whose button it was,) "source": ..., "by": ..., "comment": ..., "id": ...,
// "at": RFC 3339 UTC}.
void WriteAnswerNote(JsonObjectWriter& out, const std::optional<AnswerNote>& note,
                     const ErrorDescription* labelled);

void WriteAlarmFields(JsonObjectWriter& out, const ErrorDescription& error, const AlarmState& alarm,
                      int64_t occurrence);
