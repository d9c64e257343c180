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

MetricsFeed::MetricsFeed(const HostOptions& options, TimelinePrinter& timeline)
    : options_(options), timeline_(timeline), metrics_(HostVersionNumber()) {}

MetricsFeed::~MetricsFeed() {
    Stop();
}

std::string MetricsFeed::Page() {
    return metrics_.Page(std::chrono::system_clock::now());
}

bool MetricsFeed::Start(std::string* problem, int* code) {
    if (!options_.metricsTextfile.empty()) {
        TimelinePrinter* log = &timeline_;
        textfile_ = std::make_unique<MetricsTextfile>(
            options_.metricsTextfile, [this] { return Page(); },
            [log](const std::string& line) {
                log->Problem("vorel-host: --metrics-textfile: " + line);
            });
        MetricsTextfile* textfile = textfile_.get();
        metrics_.SetChangeListener([textfile] { textfile->Changed(); });
        if (!textfile_->Start(problem)) {
            *problem = "--metrics-textfile: " + *problem;
            *code = kExitBadInput;
            return false;
        }
        timeline_.Note("metrics: written to " + options_.metricsTextfile);
    }
    if (options_.metrics) {
        server_ = std::make_unique<MetricsHttpServer>([this] { return Page(); });
        if (!server_->Start(*options_.metrics, problem)) {
            *problem = "--metrics: " + *problem;
            *code = kExitFailure;
            return false;
        }
        timeline_.Note("metrics: serving http://" + options_.metrics->Text() + "/metrics");
    }
    return true;
}

void MetricsFeed::PrinterLinkChanged(HostSession::PrinterLink link) {
    metrics_.LinkChanged(HostSession::LinkWord(link));
}

void MetricsFeed::Attach(HostSession& session) {
    if (watch_ != nullptr) return;
    watch_ = &session.Errors();
    metrics_.SetErrors(watch_->Descriptions());
    PrinterMetrics* metrics = &metrics_;
    following_ = watch_->Follow([metrics](const ErrorNews& news) { metrics->News(news); });
    HostSession* running = &session;
    metrics_.SetSampler([running] {
        return SessionReading{running->Reconnections(), running->DroppedFrames(),
                              ReadMaintenance(*running)};
    });
}

void MetricsFeed::Stop() {
    // Serving ends first: no page is made from here on.
    if (server_) server_->Stop();
    if (textfile_) textfile_->Stop();
    metrics_.SetSampler(nullptr);
    if (following_) watch_->StopFollowing(*following_);
    following_.reset();
}
