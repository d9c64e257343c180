#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/work_thread.h"
#include "errors/raised_errors.h"
#include "session/error_watch.h"
#include "session/host_options.h"
#include "session/news_hub.h"
#include "session/printer_connection.h"
#include "session/remembered_occurrences.h"
#include "session/timeline_observer.h"

class AlarmJournal;
class FallbackMirror;
class LoadedPlugin;
class PICLServerAgent;
class Property;
class PublishingPropertyManager;
class RecordingPICLServerAgent;
class RememberedValues;
class SimulatorProcess;
class StopWatcher;
class TimelinePrinter;

// How a session's start went: running, stopped by a signal before the plugin ran (a service
// waiting for its printer), refused for bad input (a missing simulator program, an unusable
// state file), or failed (the simulator or the plugin). problem says why, one line without the
// program's name.
struct StartResult {
    enum class Outcome { Running, Stopped, BadInput, Failed };
    Outcome outcome = Outcome::Running;
    std::string problem;

    bool Running() const { return outcome == Outcome::Running; }
};

// How a session meets a printer server that is not there at start. Init runs only once the
// printer is: without it every detector would start from a fallback's default and raise errors
// the printer does not have.
enum class PrinterWait {
    // For the connect time-out; then the start fails with one line (steps, a scenario, a
    // listing: they need the printer).
    Needed,
    // As long as it takes; Start returns once Init has run, or on a stop (a service).
    UntilStopped,
    // As long as it takes, in the background: Start returns at once and Init runs once the
    // printer is there (the panel's screen, which says meanwhile that it waits).
    InBackground,
};

// The stand-in for the printer's interface host: the publishing manager with the application's
// own flags, the printer connection (PrinterConnection), the plugin loaded and initialised on
// them, the watch on every error it publishes, and the news hub that every output observes.
// Without a server address it starts the printer simulator as a child process and stops it at
// the end. The alarm journal, when there is one, is opened by the caller.
class HostSession {
  public:
    // journal (may be null) must outlive the session; connector (tests) reaches the printer in
    // place of the options' address.
    HostSession(const HostOptions& options, TimelinePrinter& timeline,
                AlarmJournal* journal = nullptr, PrinterConnection::Connector connector = {});
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;
    ~HostSession();

    // The plugin file the options name, or the default next to this program.
    static std::string PluginPath(const HostOptions& options);
    static std::string SimulatorPath(const HostOptions& options);

    // An output of the session, told every change from the start; added before Start, and
    // must outlive Shutdown. The timeline is the first.
    void AddObserver(SessionObserver& observer) { hub_.AddObserver(observer); }

    // Starts everything; a service (--watch) waits for its printer, anything else needs it.
    StartResult Start();
    StartResult Start(PrinterWait wait);
    // Stops everything in an order that leaves no callback running into a dead object; what
    // the journal and the hub still hold is told first.
    void Shutdown();
    // True when writing the state file failed during the run or at Shutdown.
    bool StateSaveFailed() const;
    // Lost connections to the printer brought back and caught up.
    uint64_t Reconnections() const { return connection_.Reconnections(); }
    // Frames from the printer server dropped for want of memory, by every client of the session.
    uint64_t DroppedFrames() { return connection_.DroppedFrames(); }
    // Proof for a watchdog that the session does its work: the printer connection's
    // (PrinterConnection::IsAlive), and no output holds up the news for patience or longer.
    bool IsAlive(std::chrono::steady_clock::duration patience) const {
        return connection_.IsAlive(patience) && hub_.BusyFor() < patience;
    }

    const HostOptions& Options() const { return options_; }
    TimelinePrinter& Timeline() { return timeline_; }
    PublishingPropertyManager& Manager() { return *manager_; }
    RecordingPICLServerAgent& HostAgent() { return connection_.Agent(); }
    PrinterConnection& Connection() { return connection_; }
    // Once Init ran (at the end of Start, or once ErrorsKnown was told).
    ErrorWatch& Errors() { return *errors_; }
    // The alarm journal the caller gave; null without.
    AlarmJournal* Journal() { return journal_; }
    bool HasOwnSimulator() const { return simulator_ != nullptr; }
    // The one snapshot as the outputs last saw it.
    RaisedErrors Snapshot() const { return hub_.Snapshot(); }
    // Waits until every change so far has reached the outputs.
    void SettleNews() { hub_.Settle(); }
    // At most this many answers from the network wait for the answer thread.
    static constexpr size_t kAnswersWaiting = 256;
    // Runs work (an answer from the network) on the session's answer thread, so that the
    // plugin's detectors never run on a network client's thread; false when too many wait.
    bool RunAnswer(std::function<void()> work) { return answers_.Run(std::move(work)); }

    // A printer property as the host's client holds it (what the plugin sees), or null.
    std::shared_ptr<Property> HostView(const std::string& component, const std::string& groupGuid,
                                       const std::string& propertyGuid) {
        return connection_.HostView(component, groupGuid, propertyGuid);
    }
    // Another client of the session's printer server (PrinterConnection).
    void AddConnection(std::shared_ptr<PICLServerAgent> agent) {
        connection_.AddConnection(std::move(agent));
    }
    bool Connect(PICLServerAgent& agent) { return connection_.Connect(agent); }
    bool ConnectWithin(PICLServerAgent& agent, uint32_t timeout) {
        return connection_.ConnectWithin(agent, timeout);
    }
    size_t SubscribeAll(PICLServerAgent& agent, bool report) {
        return connection_.SubscribeAll(agent, report);
    }
    // Kills and restarts the simulator the session started, on the same socket (with another
    // model when one is named: later restarts keep it), then waits until the host's connection
    // has come back and caught up.
    Status RestartSimulator(const std::string& model);

  private:
    void ShowRequest(const std::string& component, const std::string& groupGuid,
                     const std::string& propertyGuid, const std::string& value, bool sent);
    // The simulator to start, not started yet; its lines are shown with --verbose.
    void MakeSimulator(const std::string& model);
    StartResult LoadPlugin();
    StartResult InitPlugin();
    ErrorWatch::Resumption Resumption() const;

    const HostOptions options_;
    TimelinePrinter& timeline_;
    AlarmJournal* const journal_;
    std::string socketPath_;
    // The hub before everything that posts to it, so that it goes last.
    NewsHub hub_;
    TimelineObserver timelineObserver_;
    RememberedOccurrences rememberedOccurrences_;
    PrinterConnection connection_;
    WorkThread answers_{kAnswersWaiting};
    std::unique_ptr<SimulatorProcess> simulator_;
    std::shared_ptr<PublishingPropertyManager> manager_;
    std::unique_ptr<RememberedValues> remembered_;
    std::unique_ptr<LoadedPlugin> plugin_;
    std::shared_ptr<ErrorWatch> errors_;
    std::unique_ptr<FallbackMirror> fallbackMirror_;
    std::unique_ptr<StopWatcher> stopWatcher_;
    // Waits for the printer and runs Init (PrinterWait::InBackground).
    std::thread printerWaiter_;
    // Set when Shutdown comes before the waiter's Init is done: what Init made of the cut
    // connection is not shown.
    std::atomic<bool> abandoned_{false};
    bool shutDown_ = false;
};
