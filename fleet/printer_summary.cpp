#include "fleet/printer_summary.h"

#include "errors/state_value.h"
#include "fleet/alarm_fields.h"
#include "json/json_object_writer.h"
#include "platform/utc_time.h"

namespace {

void WriteEntry(JsonObjectWriter& out, const ErrorStanding& raised) {
    const ErrorDescription& error = *raised.error;
    const StateValue& state = raised.state;
    const ShownTexts texts = error.Texts(state.parameters);
    out.BeginObject();
    out.Key("name").String(error.name);
    out.Key("guid").String(error.guid);
    out.Key("state").String(state.word);
    out.Key("parameters").Strings(state.parameters);
    out.Key("title").String(texts.title);
    out.Key("body").String(texts.body);
    out.Key("remedy").String(texts.remedy);
    out.Key("raised_since").String(platform::Rfc3339Utc(raised.raisedAt.value_or(raised.since)));
    WriteAlarmFields(out, error, raised.AlarmStateNow(), raised.occurrence);
    out.EndObject();
}

// The standing errors of one kind (reminders or not), in the order given.
void WriteEntries(JsonObjectWriter& out, const std::vector<const ErrorStanding*>& raised,
                  bool reminders) {
    out.BeginArray();
    for (const ErrorStanding* entry : raised) {
        if (entry->error->IsReminder() == reminders) WriteEntry(out, *entry);
    }
    out.EndArray();
}

}  // namespace

std::string PrinterSummaryJson(const RaisedErrors& snapshot) {
    const std::vector<const ErrorStanding*> raised = snapshot.RaisedNewestFirst();
    const std::vector<const ErrorStanding*> standing = snapshot.StandingNewestFirst();
    uint64_t raisedReminders = 0;
    for (const ErrorStanding* entry : raised) {
        if (entry->error->IsReminder()) ++raisedReminders;
    }
    const AlarmCounts counts = snapshot.Counts();
    const std::optional<RaisedErrors::Clock::time_point> oldest =
        snapshot.OldestUnacknowledgedFault();
    JsonObjectWriter out;
    out.BeginObject();
    out.Key("faults_raised").Unsigned(raised.size() - raisedReminders);
    out.Key("faults_standing").Unsigned(counts.faultsStanding);
    out.Key("faults_unacknowledged").Unsigned(counts.faultsUnacknowledged);
    out.Key("maintenance_due").Unsigned(counts.remindersStanding);
    out.Key("oldest_unacknowledged_since");
    if (oldest) {
        out.String(platform::Rfc3339Utc(*oldest));
    } else {
        out.Null();
    }
    out.Key("printer_link").String(LinkWord(snapshot.link));
    out.Key("newest");
    if (raised.empty()) {
        out.Null();
    } else {
        out.BeginObject();
        out.Key("name").String(raised.front()->error->name);
        out.Key("guid").String(raised.front()->error->guid);
        out.EndObject();
    }
    WriteEntries(out.Key("faults"), standing, false);
    WriteEntries(out.Key("maintenance"), standing, true);
    return out.EndObject().Text();
}
