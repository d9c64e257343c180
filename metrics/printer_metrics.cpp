#include "metrics/printer_metrics.h"

#include "metrics/exposition_text.h"

namespace {

using Type = ExpositionText::Type;

// Every link word has its series, 1 for the one that holds.
const char* const kLinkWords[] = {"connected", "reconnecting", "unreachable"};
// Where an answer may come from (AnswerOrigin::source); each has its series from the start.
const char* const kAnswerSources[] = {"panel", "mqtt", "scenario"};

const char* KindLabel(const ErrorDescription& error) {
    return error.IsReminder() ? "maintenance_reminder" : "fault";
}

ExpositionText::Labels ErrorLabels(const ErrorDescription& error) {
    return {{"error", error.name}, {"guid", error.guid}, {"kind", KindLabel(error)}};
}

}  // namespace

PrinterMetrics::PrinterMetrics(std::string version) : version_(std::move(version)) {}

void PrinterMetrics::Changed() const {
    if (changed_) changed_();
}

void PrinterMetrics::LinkChanged(const std::string& word) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (link_ == word) return;
        link_ = word;
    }
    Changed();
}

void PrinterMetrics::SetErrors(const std::vector<std::shared_ptr<const ErrorDescription>>& errors) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        errors_.clear();
        for (const std::shared_ptr<const ErrorDescription>& error : errors) {
            if (error->index >= errors_.size()) errors_.resize(error->index + 1);
            errors_[error->index].error = error;
            for (const ErrorAnswer& answer : error->answers) {
                for (const char* source : kAnswerSources) answers_[{answer.word, source}];
            }
        }
    }
    Changed();
}

void PrinterMetrics::News(const ErrorNews& news) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        const size_t index = news.error->index;
        if (index >= errors_.size() || errors_[index].error != news.error) return;
        ErrorFigures& figures = errors_[index];
        const StatePhase phase = news.Phase();
        const bool wasOutstanding = figures.phase && IsOutstanding(*figures.phase);
        if (IsOutstanding(phase) && !wasOutstanding) {
            // An occurrence begins; one standing when the host first sees it began at Init.
            ++figures.occurrences;
            figures.unansweredSince = news.time;
        }
        figures.phase = phase;
        if (news.answer && news.answer->time != figures.lastAnswer) {
            figures.lastAnswer = news.answer->time;
            ++answers_[{news.answer->word, news.answer->origin.source}];
        }
        // An answer word in the state counts as an answer, whoever wrote it.
        if (news.answer || phase != StatePhase::Raised) figures.unansweredSince.reset();
    }
    Changed();
}

void PrinterMetrics::SetSampler(Sampler sampler) {
    std::lock_guard<std::mutex> hold(samplerLock_);
    sampler_ = std::move(sampler);
}

std::string PrinterMetrics::Page(std::chrono::system_clock::time_point now) {
    std::optional<SessionReading> session;
    {
        // Not under lock_: the sampler reads the session, whose threads feed lock_.
        std::lock_guard<std::mutex> hold(samplerLock_);
        if (sampler_) session = sampler_();
    }
    ExpositionText page;
    page.Family("vorel_host_info", Type::Gauge, "The host program's version, in its label.");
    page.Sample({{"version", version_}}, 1);

    std::lock_guard<std::mutex> hold(lock_);
    page.Family("vorel_printer_link_state", Type::Gauge,
                "The host's link to its printer: 1 for the state it is in (none before the "
                "first attempt to connect).");
    for (const char* word : kLinkWords) page.Sample({{"state", word}}, link_ == word ? 1 : 0);

    page.Family("vorel_error_raised", Type::Gauge,
                "1 while the error is raised and waits for the user (Active or Reactivate).");
    for (const ErrorFigures& figures : errors_) {
        if (!figures.error) continue;
        page.Sample(ErrorLabels(*figures.error), figures.phase && IsRaised(*figures.phase));
    }
    page.Family("vorel_error_occurrences_total", Type::Counter,
                "Occurrences of the error: each time it stood after being inactive.");
    for (const ErrorFigures& figures : errors_) {
        if (figures.error)
            page.Sample(ErrorLabels(*figures.error), static_cast<double>(figures.occurrences));
    }
    page.Family("vorel_answers_total", Type::Counter,
                "Answers given to errors through this host, by word and where they came from.");
    for (const auto& [key, count] : answers_) {
        page.Sample({{"word", key.first}, {"source", key.second}}, static_cast<double>(count));
    }
    std::optional<std::chrono::system_clock::time_point> oldest;
    for (const ErrorFigures& figures : errors_) {
        if (!figures.error || figures.error->IsReminder() || !figures.unansweredSince) continue;
        if (!oldest || *figures.unansweredSince < *oldest) oldest = figures.unansweredSince;
    }
    page.Family("vorel_oldest_unanswered_fault_seconds", Type::Gauge,
                "How long the oldest raised fault without an answer has been raised; 0 when "
                "none is.");
    page.Sample(oldest ? std::max(0.0, std::chrono::duration<double>(now - *oldest).count()) : 0);

    if (!session) return page.Text();
    page.Family("vorel_printer_reconnections_total", Type::Counter,
                "Lost connections to the printer that the host brought back.");
    page.Sample(static_cast<double>(session->reconnections));
    page.Family("vorel_printer_dropped_frames_total", Type::Counter,
                "Frames from the printer dropped because there was not enough memory to take "
                "them in.");
    page.Sample(static_cast<double>(session->droppedFrames));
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
    for (size_t i = 0; i < std::size(maintenance); ++i) {
        page.Family(maintenance[i].first, Type::Gauge, maintenanceHelp[i]);
        for (const MaintenanceReading& reading : session->maintenance) {
            page.Sample({{"error", reading.reminder->name}, {"guid", reading.reminder->guid}},
                        static_cast<double>(reading.*maintenance[i].second));
        }
    }
    return page.Text();
}
