#include "fleet/alarm_fields.h"

#include "errors/error_description.h"
#include "json/json_object_writer.h"
#include "platform/utc_time.h"

namespace {

void WriteAcknowledgement(JsonObjectWriter& out, const ErrorDescription& error,
                          const std::optional<AnswerNote>& note) {
    if (!note) {
        out.Null();
        return;
    }
    out.BeginObject();
    out.Key("answer").String(note->word);
    out.Key("label").String(error.AnswerLabel(note->word));
    out.Key("source").String(note->origin.source);
    out.Key("by").String(note->origin.by);
    out.Key("comment").String(note->origin.comment);
    out.Key("id").String(note->origin.id);
    out.Key("at").String(platform::Rfc3339Utc(note->time));
    out.EndObject();
}

void WriteOffered(JsonObjectWriter& out, const ErrorDescription& error) {
    out.BeginArray();
    for (const ErrorAnswer& answer : error.answers) {
        if (!answer.onScreen) continue;
        out.BeginObject();
        out.Key("answer").String(answer.word);
        out.Key("label").String(answer.label);
        out.EndObject();
    }
    out.EndArray();
}

}  // namespace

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
    WriteAcknowledgement(out.Key("acknowledged"), error, alarm.acknowledgement);
    WriteOffered(out.Key("offered"), error);
}
