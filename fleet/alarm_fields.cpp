/*
 * Writes an error's alarm into a JSON object the caller holds open: WriteAlarmFields adds the
 * scalar members, then hands the acknowledgement to WriteAnswerNote and the on-screen answers to
 * WriteOffered, each of which writes the value after a key already written.
 */
#include "fleet/alarm_fields.h"

#include "errors/error_description.h"
#include "json/json_object_writer.h"
#include "platform/utc_time.h"

namespace {

void WriteOffered(JsonObjectWriter& out, const ErrorDescription& error) {
    out.BeginArray();
    for (const ErrorAnswer& answer : error.answers) {
        // Answers the touch screen does not show are left out of "offered".
        if (!answer.onScreen) continue;
        out.BeginObject();
        out.Key("answer").String(answer.word);
        out.Key("label").String(answer.label);
        out.EndObject();
    }
    out.EndArray();
}

}  // namespace

void WriteAnswerNote(JsonObjectWriter& out, const std::optional<AnswerNote>& note,
                     const ErrorDescription* labelled) {
    // With no note, a JSON null becomes the value of the key the caller already wrote.
    if (!note) {
        out.Null();
        return;
    }
    out.BeginObject();
    out.Key("answer").String(note->word);
    if (labelled != nullptr) out.Key("label").String(labelled->AnswerLabel(note->word));
    out.Key("source").String(note->origin.source);
    out.Key("by").String(note->origin.by);
    out.Key("comment").String(note->origin.comment);
    out.Key("id").String(note->origin.id);
    out.Key("at").String(platform::Rfc3339Utc(note->time));
    out.EndObject();
}

void WriteAlarmFields(JsonObjectWriter& out, const ErrorDescription& error, const AlarmState& alarm,
                      int64_t occurrence) {
    out.Key("kind").String(KindWord(error.kind));
    out.Key("alarm").String(AlarmWord(alarm.alarm));
    out.Key("standing").Bool(alarm.Standing());
    out.Key("raised_at");
    if (alarm.raisedAt) {
        out.String(platform::Rfc3339Utc(*alarm.raisedAt));
    } else {
        out.Null();
    }
    out.Key("occurrence").Integer(alarm.Standing() ? occurrence : 0);
    // Passing the error lets the acknowledgement carry the button text of its own answer.
    WriteAnswerNote(out.Key("acknowledged"), alarm.acknowledgement, &error);
    WriteOffered(out.Key("offered"), error);
}
