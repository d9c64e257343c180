#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "errors/error_description.h"
#include "errors/error_news.h"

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
// long the oldest fault has waited for an answer, and what the session counts. Fed from the
// session's threads (the watch's news, the link's changes), read from the HTTP server's and the
// text file writer's: every member may be called from any thread.
class PrinterMetrics {
  public:
    explicit PrinterMetrics(std::string version);
    PrinterMetrics(const PrinterMetrics&) = delete;
    PrinterMetrics& operator=(const PrinterMetrics&) = delete;

    // "connected", "reconnecting" or "unreachable"; none is set until the first word.
    void LinkChanged(const std::string& word);
    // The running plugin's errors, each with its series from now on, all at 0.
    void SetErrors(const std::vector<std::shared_ptr<const ErrorDescription>>& errors);
    // A watch's news, first the current state of every error and then each change.
    void News(const ErrorNews& news);

    // Reads the session's counts for each page; empty: none (before the session ran, and after
    // it). Waits for a reading under way, so that what the sampler captured may go after this.
    using Sampler = std::function<SessionReading()>;
    void SetSampler(Sampler sampler);
    // Told after every change of a figure kept here (not of the sampler's), on the thread that
    // made it; it must not call back. Set before the feeding starts.
    void SetChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

    // The page as it stands at now.
    std::string Page(std::chrono::system_clock::time_point now);

  private:
    struct ErrorFigures {
        std::shared_ptr<const ErrorDescription> error;
        std::optional<StatePhase> phase;  // empty until the first news
        // When the current occurrence began, while it has had no answer.
        std::optional<std::chrono::system_clock::time_point> unansweredSince;
        std::optional<std::chrono::system_clock::time_point> lastAnswer;
        uint64_t occurrences = 0;
    };

    void Changed() const;

    const std::string version_;
    std::function<void()> changed_;
    std::mutex samplerLock_;  // taken before lock_, never while it is held
    Sampler sampler_;         // guarded by samplerLock_
    std::mutex lock_;
    std::string link_;                                                 // guarded by lock_
    std::vector<ErrorFigures> errors_;                                 // guarded by lock_
    std::map<std::pair<std::string, std::string>, uint64_t> answers_;  // guarded by lock_
};
