#include "fleet/printer_summary.h"

#include "errors/state_value.h"
#include "json/json_string_literal.h"
#include "platform/utc_time.h"

namespace {

std::string Entry(const ErrorStanding& raised) {
    const ErrorDescription& error = *raised.error;
    const StateValue& state = raised.state;
    const ShownTexts texts = error.Texts(state.parameters);
    return "{\"name\": " + JsonStringLiteral(error.name) +
           ", \"guid\": " + JsonStringLiteral(error.guid) +
           ", \"state\": " + JsonStringLiteral(state.word) +
           ", \"parameters\": " + JsonStringArray(state.parameters) +
           ", \"title\": " + JsonStringLiteral(texts.title) +
           ", \"body\": " + JsonStringLiteral(texts.body) +
           ", \"remedy\": " + JsonStringLiteral(texts.remedy) + ", \"raised_since\": \"" +
           platform::Rfc3339Utc(raised.raisedAt.value_or(raised.since)) + "\"}";
}

}  // namespace

std::string PrinterSummaryJson(const RaisedErrors& snapshot) {
    const std::vector<const ErrorStanding*> raised = snapshot.RaisedNewestFirst();
    std::string faults;
    std::string maintenance;
    size_t faultCount = 0;
    size_t dueCount = 0;
    for (const ErrorStanding* entry : raised) {
        std::string& list = entry->error->IsReminder() ? maintenance : faults;
        size_t& count = entry->error->IsReminder() ? dueCount : faultCount;
        list += (list.empty() ? "" : ", ") + Entry(*entry);
        ++count;
    }
    const std::string newest =
        raised.empty() ? "null"
                       : "{\"name\": " + JsonStringLiteral(raised.front()->error->name) +
                             ", \"guid\": " + JsonStringLiteral(raised.front()->error->guid) + "}";
    return "{\"faults_raised\": " + std::to_string(faultCount) +
           ", \"maintenance_due\": " + std::to_string(dueCount) + ", \"newest\": " + newest +
           ", \"faults\": [" + faults + "], \"maintenance\": [" + maintenance + "]}";
}
