#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "metrics/printer_metrics.h"
#include "session/host_options.h"
#include "session/session_observer.h"

class HostSession;
class MetricsHttpServer;
class MetricsTextfile;
class TimelinePrinter;

// The host's figures for Prometheus (docs/metrics.md): served at /metrics with --metrics and
// kept in a file with --metrics-textfile. Started before the session waits for its printer, so
// that a scrape shows the host up and how its link stands. Every page is made from the
// session's snapshot and counts, as they stand when it is asked for; as an observer of the
// session it only tells the text file that something changed. Stops serving before the session
// goes.
class MetricsFeed : public SessionObserver {
  public:
    MetricsFeed(const HostOptions& options, HostSession& session, TimelinePrinter& timeline);
    MetricsFeed(const MetricsFeed&) = delete;
    MetricsFeed& operator=(const MetricsFeed&) = delete;
    ~MetricsFeed() override;

    // Writes the first page to --metrics-textfile and keeps it fresh; fails (one line) when the
    // file cannot be written. Nothing without the option.
    Status StartTextfile();
    // Serves --metrics; fails (one line) when the address cannot be listened on, which may be
    // free at the next start. Nothing without the option.
    Status StartServer();
    void Stop();

    // The page as it stands now.
    std::string Page();

    void LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) override;
    void ErrorsKnown(const RaisedErrors& now) override;
    void StateChanged(const ErrorNews& news, const RaisedErrors& now) override;
    void AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) override;

  private:
    void Changed();

    const HostOptions options_;
    HostSession& session_;
    TimelinePrinter& timeline_;
    const PrinterMetrics metrics_;
    std::unique_ptr<MetricsHttpServer> server_;
    std::unique_ptr<MetricsTextfile> textfile_;
    // Pages are made from the session's counts only once the plugin ran, and no more once
    // serving stopped.
    std::mutex readingLock_;
    bool reading_ = false;  // guarded by readingLock_
};
