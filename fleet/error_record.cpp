#include "fleet/error_record.h"

#include <vector>

#include "fleet/error_answers.h"
#include "fleet/ipp_state_reason.h"
#include "json/json_string_literal.h"
#include "platform/utc_time.h"

namespace {

std::string TextOrNull(const std::string& text) {
    return text.empty() ? "null" : JsonStringLiteral(text);
}

std::string List(const std::vector<std::string>& items) {
    std::string result = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        result += (i == 0 ? "" : ", ") + JsonStringLiteral(items[i]);
    }
    return result + "]";
}

}  // namespace

std::string ErrorRecordJson(const ErrorRecord& record) {
    // "Active|7|7": the word, then the parameters.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = record.value.find('|', start);
        fields.push_back(record.value.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    const std::string word = fields.front();
    fields.erase(fields.begin());
    return "{\"name\": " + JsonStringLiteral(record.name) +
           ", \"guid\": " + JsonStringLiteral(record.guid) +
           ", \"state\": " + JsonStringLiteral(word) +
           ", \"active\": " + (word != "Inactive" ? "true" : "false") +
           ", \"parameters\": " + List(fields) + ", \"body\": " + TextOrNull(record.body) +
           ", \"remedy\": " + TextOrNull(record.remedy) +
           ", \"answers\": " + List(AnswersOf(record.guid)) + ", \"since\": \"" +
           platform::Rfc3339Utc(record.since) +
           "\", \"printer_state_reason\": " + JsonStringLiteral(IppStateReasonOf(record.guid)) +
           "}";
}
