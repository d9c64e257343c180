#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "metrics/printer_metrics.h"
#include "session/host_options.h"
#include "session/host_session.h"

class ErrorWatch;
class MetricsHttpServer;
class MetricsTextfile;
class TimelinePrinter;

// The host's figures for Prometheus (docs/metrics.md): served at /metrics with --metrics and
// kept in a file with --metrics-textfile. Started before the session waits for its printer, so
// that a scrape shows the host up and how its link stands; once the plugin is up it follows the
// watch, and every page reads the session's own counts. Stops serving before the session goes.
class MetricsFeed {
  public:
    MetricsFeed(const HostOptions& options, TimelinePrinter& timeline);
    MetricsFeed(const MetricsFeed&) = delete;
    MetricsFeed& operator=(const MetricsFeed&) = delete;
    ~MetricsFeed();

    // False with a one-line *problem and the exit code in *code: 2 for a file that cannot be
    // written, 3 for an address that cannot be listened on (it may be free at the next start).
    bool Start(std::string* problem, int* code);
    // From any thread.
    void PrinterLinkChanged(HostSession::PrinterLink link);
    // The running session's errors and counts, once; session must outlive Stop.
    void Attach(HostSession& session);
    void Stop();

    // The page as it stands now.
    std::string Page();

  private:
    const HostOptions options_;
    TimelinePrinter& timeline_;
    PrinterMetrics metrics_;
    std::unique_ptr<MetricsHttpServer> server_;
    std::unique_ptr<MetricsTextfile> textfile_;
    ErrorWatch* watch_ = nullptr;
    std::optional<uint64_t> following_;  // the watch's id of this follower
};
