#include "app/metrics_feed.h"

#include <vector>

#include "app/host_usage.h"
#include "base/decimal_number.h"
#include "errors/maintenance_inputs.h"
#include "errors/state_vocabulary.h"
#include "host/publishing_property_manager.h"
#include "metrics/metrics_http_server.h"
#include "metrics/metrics_textfile.h"
#include "properties/property.h"
#include "session/error_watch.h"
#include "session/host_session.h"
#include "session/timeline_printer.h"

namespace {

// A printer's unsigned value as the detectors read it: missing or unreadable is fallback.
uint64_t ValueOf(const std::shared_ptr<Property>& property, uint64_t fallback) {
    if (!property) return fallback;
    const Result<uint64_t> value = ParseDecimal(property->GetValueString());
    return value ? value.Value() : fallback;
}

// What the reminders count and when each is next due, from the host's view of the printer and
// the host's remembered acknowledgements.
std::vector<MaintenanceReading> ReadMaintenance(HostSession& session) {
    std::vector<MaintenanceReading> readings;
    for (const std::shared_ptr<const ErrorDescription>& error : session.Errors().Descriptions()) {
        const MaintenanceInputs* inputs = FindMaintenanceInputs(error->guid);
        if (inputs == nullptr) continue;
        auto printer = [&session](const char* guid) {
            return session.HostView(kPrinterComponentGuid, kGroupGeneralGuid, guid);
        };
        uint64_t divisor = 1;
        if (inputs->divisorGuid != nullptr) {
            divisor = ValueOf(printer(inputs->divisorGuid), kDefaultUsageDivisor);
            if (divisor == 0) divisor = kDefaultUsageDivisor;
        }
        MaintenanceReading reading;
        reading.reminder = error;
        reading.usage = ValueOf(printer(inputs->counterGuid), 0) / divisor;
        reading.interval = ValueOf(printer(inputs->intervalGuid), inputs->intervalDefault);
        reading.dueAt =
            ValueOf(session.Manager().Find(inputs->lastReportedGuid, kGroupAppMessagingGuid), 0) +
            reading.interval;
        readings.push_back(reading);
    }
    return readings;
}

}  // namespace

MetricsFeed::MetricsFeed(const HostOptions& options, HostSession& session,
                         TimelinePrinter& timeline)
    : options_(options), session_(session), timeline_(timeline), metrics_(HostVersionNumber()) {}

MetricsFeed::~MetricsFeed() {
    Stop();
}

std::string MetricsFeed::Page() {
    std::optional<SessionReading> reading;
    {
        // Not under the snapshot's lock: the counts come from the session's own threads.
        std::lock_guard<std::mutex> hold(readingLock_);
        if (reading_) {
            reading = SessionReading{session_.Reconnections(), session_.DroppedFrames(),
                                     ReadMaintenance(session_)};
        }
    }
    return metrics_.Page(session_.Snapshot(), reading, std::chrono::system_clock::now());
}

Status MetricsFeed::StartTextfile() {
    if (options_.metricsTextfile.empty()) return Done();
    textfile_ = std::make_unique<MetricsTextfile>(
        options_.metricsTextfile, [this] { return Page(); },
        [log = timeline_.AsLog()](Severity severity, const std::string& line) {
            log(severity, "vorel-host: --metrics-textfile: " + line);
        });
    if (const Status started = textfile_->Start(); !started) {
        return Fail("--metrics-textfile: " + started.Problem());
    }
    timeline_.Note("metrics: written to " + options_.metricsTextfile);
    return Done();
}

Status MetricsFeed::StartServer() {
    if (!options_.metrics) return Done();
    server_ = std::make_unique<MetricsHttpServer>([this] { return Page(); });
    if (const Status started = server_->Start(*options_.metrics); !started) {
        return Fail("--metrics: " + started.Problem());
    }
    timeline_.Note("metrics: serving http://" + options_.metrics->Text() + "/metrics");
    return Done();
}

void MetricsFeed::Changed() {
    if (textfile_) textfile_->Changed();
}

void MetricsFeed::LinkChanged(const ConnectionEvent&, const RaisedErrors&) {
    Changed();
}

void MetricsFeed::ErrorsKnown(const RaisedErrors&) {
    {
        std::lock_guard<std::mutex> hold(readingLock_);
        reading_ = true;
    }
    Changed();
}

void MetricsFeed::StateChanged(const ErrorNews&, const RaisedErrors&) {
    Changed();
}

void MetricsFeed::AnswerTaken(const AnswerNews&, const RaisedErrors&) {
    Changed();
}

void MetricsFeed::Stop() {
    // Serving ends first: no page is made from here on.
    if (server_) server_->Stop();
    if (textfile_) textfile_->Stop();
    std::lock_guard<std::mutex> hold(readingLock_);
    reading_ = false;
}
