/*
 * Renders one Prometheus text page from a snapshot of raised errors and, when given, the session's
 * own counters. Page writes each family's header through ExpositionText, then one sample per label
 * set. It walks the snapshot's errors once per family, so each family's samples stay together. The
 * per-error families share the label set from ErrorLabels, so their series line up error by error.
 * Fault age appears only once it means something, and the session families appear only when a
 * session reading is passed.
 */
#include "metrics/printer_metrics.h"

#include <algorithm>

#include "metrics/exposition_text.h"

namespace {

using Type = ExpositionText::Type;

// Every link word has its series, 1 for the one that holds.
const char* const kLinkWords[] = {"connected", "unresponsive", "reconnecting", "unreachable"};

// Gives every per-error family the same error, guid and kind labels, so a raised series and its
// standing, acknowledged and occurrence series join on identical labels.
ExpositionText::Labels ErrorLabels(const ErrorDescription& error) {
    return {{"error", error.name}, {"guid", error.guid}, {"kind", KindWord(error.kind)}};
}

}  // namespace

std::string PrinterMetrics::Page(const RaisedErrors& snapshot,
                                 const std::optional<SessionReading>& session,
                                 std::chrono::system_clock::time_point now) const {
    ExpositionText page;
    page.Family("vorel_host_info", Type::Gauge, "The host program's version, in its label.");
    page.Sample({{"version", version_}}, 1);

    page.Family("vorel_printer_link_state", Type::Gauge,
                "The host's link to its printer: 1 for the state it is in (none before the "
                "first attempt to connect).");
    const std::string link = LinkWord(snapshot.link);
    // Each of the four words gets a sample. A link word outside the list, such as the one before
    // the first attempt to connect, leaves all four at 0.
    for (const char* word : kLinkWords) page.Sample({{"state", word}}, link == word ? 1 : 0);

    page.Family("vorel_error_raised", Type::Gauge,
                "1 while the error is raised and waits for the user (Active or Reactivate).");
    for (const ErrorStanding& standing : snapshot.errors) {
        page.Sample(ErrorLabels(*standing.error), standing.Raised() ? 1 : 0);
    }
    page.Family("vorel_error_standing", Type::Gauge,
                "1 while the error's condition stands, acknowledged or not, until it returns to "
                "normal (Inactive).");
    for (const ErrorStanding& standing : snapshot.errors) {
        page.Sample(ErrorLabels(*standing.error), standing.Standing() ? 1 : 0);
    }
    page.Family("vorel_error_acknowledged", Type::Gauge,
                "1 while the error stands and an answer stands in its state.");
    for (const ErrorStanding& standing : snapshot.errors) {
        page.Sample(ErrorLabels(*standing.error),
                    standing.AlarmNow() == Alarm::Acknowledged ? 1 : 0);
    }
    page.Family("vorel_error_occurrences_total", Type::Counter,
                "Occurrences of the error: each time it stood after being inactive.");
    for (const ErrorStanding& standing : snapshot.errors) {
        page.Sample(ErrorLabels(*standing.error), static_cast<double>(standing.occurrences));
    }
    page.Family("vorel_answers_total", Type::Counter,
                "Answers given to errors through this host, by word and where they came from.");
    for (const auto& [key, count] : snapshot.answers) {
        page.Sample({{"word", key.first}, {"source", key.second}}, static_cast<double>(count));
    }
    // 0 says that no fault waits, which the host knows only once it has seen every fault's
    // state: a host started again without its printer must not resolve an alert on a fault
    // that still stands.
    const std::optional<std::chrono::system_clock::time_point> oldest =
        snapshot.OldestUnacknowledgedFault();
    // An empty snapshot counts as not seen. Reminders need no known state, so only a fault whose
    // state has not been read yet holds the family back.
    const bool everyFaultSeen =
        !snapshot.errors.empty() &&
        std::all_of(snapshot.errors.begin(), snapshot.errors.end(),
                    [](const ErrorStanding& s) { return s.known || s.error->IsReminder(); });
    // When neither holds, the family is left out of the page entirely rather than reported as 0.
    if (oldest || everyFaultSeen) {
        page.Family("vorel_oldest_unanswered_fault_seconds", Type::Gauge,
                    "How long the oldest unacknowledged fault has stood; 0 when none does "
                    "(none before the faults' states are known).");
        // A fault raised 90 s before now gives 90. A raise time later than now is clamped to 0
        // rather than giving a negative age.
        page.Sample(oldest ? std::max(0.0, std::chrono::duration<double>(now - *oldest).count())
                           : 0);
    }

    // Without a session reading the page ends here, so the session families are absent rather than
    // 0.
    if (!session) return page.Text();
    page.Family("vorel_printer_reconnections_total", Type::Counter,
                "Lost connections to the printer that the host brought back.");
    page.Sample(static_cast<double>(session->reconnections));
    page.Family("vorel_printer_dropped_frames_total", Type::Counter,
                "Frames from the printer dropped because there was not enough memory to take "
                "them in.");
    page.Sample(static_cast<double>(session->droppedFrames));
    // Each family name is paired through a pointer to member with the field it reads.
    // maintenanceHelp must keep the same order, since both arrays are indexed by i.
    const std::pair<const char*, uint64_t MaintenanceReading::*> maintenance[] = {
        {"vorel_maintenance_usage", &MaintenanceReading::usage},
        {"vorel_maintenance_due_usage", &MaintenanceReading::dueAt},
        {"vorel_maintenance_interval_usage", &MaintenanceReading::interval},
    };
    const char* const maintenanceHelp[] = {
        "The printer's usage that the reminder counts (cuts for the cutter, the lifetime "
        "counter divided by its divisor for the print head and the wiper).",
        "The usage at which the reminder is next due: the usage last acknowledged plus the "
        "interval.",
        "The usage between two reminders, as the printer gives it now.",
    };
    // Goes family by family, then reminder by reminder: three reminders give three families with
    // three samples each.
    for (size_t i = 0; i < std::size(maintenance); ++i) {
        page.Family(maintenance[i].first, Type::Gauge, maintenanceHelp[i]);
        for (const MaintenanceReading& reading : session->maintenance) {
            page.Sample({{"error", reading.reminder->name}, {"guid", reading.reminder->guid}},
                        static_cast<double>(reading.*maintenance[i].second));
        }
    }
    return page.Text();
}
