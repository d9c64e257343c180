#include "fleet/error_record.h"

#include <vector>

#include "errors/error_description.h"
#include "errors/raised_errors.h"
#include "errors/state_value.h"
#include "fleet/alarm_fields.h"
#include "json/json_object_writer.h"
#include "platform/utc_time.h"

ErrorRecord RecordOf(const ErrorStanding& standing) {
    return ErrorRecord{standing.error.get(), standing.value,    standing.since,
                       standing.answer,      standing.raisedAt, standing.occurrence};
}

std::string ErrorRecordJson(const ErrorRecord& record) {
    const ErrorDescription& error = *record.error;
    const StateValue state = ParseStateValue(record.value);
    const ShownTexts texts = error.Texts(state.parameters);
    std::vector<std::string> answers;
    for (const ErrorAnswer& answer : error.answers) answers.push_back(answer.word);
    JsonObjectWriter out;
    out.BeginObject();
    out.Key("name").String(error.name);
    out.Key("guid").String(error.guid);
    out.Key("state").String(state.word);
    out.Key("active").Bool(IsOutstanding(PhaseOf(state.word)));
    out.Key("parameters").Strings(state.parameters);
    out.Key("title").String(texts.title);
    out.Key("body").String(texts.body);
    out.Key("remedy").String(texts.remedy);
    out.Key("title_source").String(TextSourceName(error.title.source));
    out.Key("body_source").String(TextSourceName(error.body.source));
    out.Key("remedy_source").String(TextSourceName(error.remedy.source));
    out.Key("answers").Strings(answers);
    out.Key("since").String(platform::Rfc3339Utc(record.since));
    out.Key("printer_state_reason").String(error.ippReason);
    WriteAnswerNote(out.Key("answered"), record.answer, nullptr);
    WriteAlarmFields(out, error,
                     AlarmStateOf(true, state, record.since, record.raisedAt, record.answer),
                     record.occurrence);
    return out.EndObject().Text();
}
