#include "fleet/error_record.h"

#include <vector>

#include "errors/error_description.h"
#include "errors/state_value.h"
#include "json/json_string_literal.h"
#include "platform/utc_time.h"

namespace {

std::string Answered(const std::optional<AnswerNote>& note) {
    if (!note) return "null";
    return "{\"answer\": " + JsonStringLiteral(note->word) +
           ", \"source\": " + JsonStringLiteral(note->origin.source) +
           ", \"by\": " + JsonStringLiteral(note->origin.by) +
           ", \"comment\": " + JsonStringLiteral(note->origin.comment) +
           ", \"id\": " + JsonStringLiteral(note->origin.id) + ", \"at\": \"" +
           platform::Rfc3339Utc(note->time) + "\"}";
}

}  // namespace

std::string ErrorRecordJson(const ErrorRecord& record) {
    const ErrorDescription& error = *record.error;
    const StateValue state = ParseStateValue(record.value);
    const ShownTexts texts = error.Texts(state.parameters);
    std::vector<std::string> answers;
    for (const ErrorAnswer& answer : error.answers) answers.push_back(answer.word);
    return "{\"name\": " + JsonStringLiteral(error.name) +
           ", \"guid\": " + JsonStringLiteral(error.guid) +
           ", \"state\": " + JsonStringLiteral(state.word) +
           ", \"active\": " + (IsOutstanding(PhaseOf(state.word)) ? "true" : "false") +
           ", \"parameters\": " + JsonStringArray(state.parameters) +
           ", \"title\": " + JsonStringLiteral(texts.title) +
           ", \"body\": " + JsonStringLiteral(texts.body) +
           ", \"remedy\": " + JsonStringLiteral(texts.remedy) + ", \"title_source\": \"" +
           TextSourceName(error.title.source) + "\", \"body_source\": \"" +
           TextSourceName(error.body.source) + "\", \"remedy_source\": \"" +
           TextSourceName(error.remedy.source) + "\", \"answers\": " + JsonStringArray(answers) +
           ", \"since\": \"" + platform::Rfc3339Utc(record.since) +
           "\", \"printer_state_reason\": " + JsonStringLiteral(error.ippReason) +
           ", \"answered\": " + Answered(record.answer) + "}";
}
