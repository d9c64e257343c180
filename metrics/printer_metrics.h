#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors/error_description.h"
#include "errors/raised_errors.h"

// One maintenance reminder's figures, in the reminder's usage units: the printer's usage now,
// and the usage at which the reminder is next due (the last acknowledged usage plus the
// interval).
struct MaintenanceReading {
    std::shared_ptr<const ErrorDescription> reminder;
    uint64_t usage = 0;
    uint64_t dueAt = 0;
    uint64_t interval = 0;
};

// What the session counts itself, read when a page is made.
struct SessionReading {
    uint64_t reconnections = 0;  // lost printer connections brought back
    uint64_t droppedFrames = 0;  // printer frames dropped for want of memory
    std::vector<MaintenanceReading> maintenance;
};

// The figures of one host and its printer, as a Prometheus page: the host's version, its link
// to the printer, each error's state, how often each was raised and how it was answered, how
// long the oldest fault has waited for an answer, and what the session counts. Everything but
// the session's counts is read from the session's snapshot, the same one every other output
// reads; nothing is kept here. Any thread.
class PrinterMetrics {
  public:
    explicit PrinterMetrics(std::string version) : version_(std::move(version)) {}

    // The page for the snapshot at now; session: the session's counts, empty before the
    // plugin ran.
    std::string Page(const RaisedErrors& snapshot, const std::optional<SessionReading>& session,
                     std::chrono::system_clock::time_point now) const;

  private:
    const std::string version_;
};
