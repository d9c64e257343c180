#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "session/error_watch.h"
#include "session/host_options.h"

class LoadedPlugin;
class PICLServerAgent;
class Property;
class PublishingPropertyManager;
class ReconnectLoop;
class RecordingPICLServerAgent;
class RememberedValues;
class AlarmJournal;
class SimulatorProcess;
class StopWatcher;
class TimelinePrinter;

// The stand-in for the printer's interface host: the publishing manager with the
// application's own flags, the printer client subscribed to the printer's components, the
// plugin loaded and initialised on them, and the watch on every error it publishes. The client
// comes back by itself when the server goes away (ReconnectLoop). Without a server address it
// starts the printer simulator as a child process and stops it at the end. Other clients of the
// same server (a scenario's) connect through the session, so that its stop ends them too.
class HostSession {
  public:
    static const char* const kPrinterComponents[2];

    HostSession(const HostOptions& options, TimelinePrinter& timeline);
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;
    ~HostSession();

    // The plugin file the options name, or the default next to this program.
    static std::string PluginPath(const HostOptions& options);
    static std::string SimulatorPath(const HostOptions& options);

    // The host's link to the printer server: up; lost and being brought back; or not reached,
    // at start or after a few attempts since the loss (it is still tried in the background).
    enum class PrinterLink { Connected, Reconnecting, Unreachable };
    // "connected", "reconnecting" or "unreachable": what the panel and the broker show.
    static const char* LinkWord(PrinterLink link);
    using LinkListener = std::function<void(PrinterLink link)>;
    // Told of each change of the link, on the thread that sees it (the starting one, a
    // receiving or a reconnecting thread), in the order added. Added before Start.
    void AddLinkListener(LinkListener listener) { linkListeners_.push_back(std::move(listener)); }
    // Told of every error state change that the timeline shows (ErrorWatch::SetListener). Set
    // before Start.
    void SetStateListener(ErrorWatch::Listener listener) { stateListener_ = std::move(listener); }

    // Starts everything; 0 when running, otherwise the exit code of host_options.h (3 runtime
    // failure, 2 bad input such as a missing simulator program or an unusable state file).
    int Start();
    // Stops everything in an order that leaves no callback running into a dead object.
    void Shutdown();
    // True when writing the state file failed during the run or at Shutdown.
    bool StateSaveFailed() const;
    // Lost connections to the printer brought back and caught up. Once Start ran.
    uint64_t Reconnections() const;
    // Frames from the printer server dropped for want of memory, by every client of the
    // session. Once Start ran.
    uint64_t DroppedFrames();
    // Proof for a watchdog that the session does its work, from any thread at any time: while
    // the printer is connected, its receiving thread waits for the next message or has been
    // handling the current one for less than patience; while it is not, an attempt to connect
    // began within the longest pause between two attempts plus patience.
    bool IsAlive(std::chrono::steady_clock::duration patience) const;

    const HostOptions& Options() const { return options_; }
    TimelinePrinter& Timeline() { return timeline_; }
    PublishingPropertyManager& Manager() { return *manager_; }
    RecordingPICLServerAgent& HostAgent() { return *hostAgent_; }
    ErrorWatch& Errors() { return *errors_; }
    // The alarm journal with --journal once started; null without.
    AlarmJournal* Journal() { return journal_.get(); }
    bool HasOwnSimulator() const { return simulator_ != nullptr; }

    // A printer property as the host's client holds it (what the plugin sees), or null.
    std::shared_ptr<Property> HostView(const std::string& component, const std::string& groupGuid,
                                       const std::string& propertyGuid);

    // Another client of the session's printer server: from now on the session's stop ends its
    // connection and Shutdown ends it for good, and the frames it dropped count in the
    // session's last word. Once Start ran.
    void AddConnection(std::shared_ptr<PICLServerAgent> agent);
    // One attempt to connect a client to the printer server; false once a stop was requested.
    bool Connect(PICLServerAgent& agent);
    // Attempts with the growing pause for at most timeout ms, or until a stop.
    bool ConnectWithin(PICLServerAgent& agent, uint32_t timeout);
    // Subscribes a client to all properties of both printer components, saying how it went
    // when report is set; the number of properties known afterwards.
    size_t SubscribeAll(PICLServerAgent& agent, bool report);
    // Kills and restarts the simulator the session started, on the same socket (with another
    // model when one is named: later restarts keep it), then waits until the host's connection
    // has come back and caught up.
    bool RestartSimulator(const std::string& model, std::string* error);

  private:
    // Tries with the growing pause until connected (true) or stopped (false), saying that it
    // waits and, ever more rarely, that it still does.
    bool ConnectUntilStopped(PICLServerAgent& agent);
    void ReportUnreachable(const std::string& consequence);
    void CatchUpHostAgent(int attempts);
    void ShowRequest(const std::string& component, const std::string& groupGuid,
                     const std::string& propertyGuid, const std::string& value, bool sent);
    // The simulator to start, not started yet; its lines are shown with --verbose.
    void MakeSimulator(const std::string& model);
    int InitPlugin();
    std::string ServerAddress() const;
    void TellLink(PrinterLink link);
    void NoteAttempt();

    const HostOptions options_;
    TimelinePrinter& timeline_;
    std::vector<LinkListener> linkListeners_;
    ErrorWatch::Listener stateListener_;
    std::string socketPath_;
    std::unique_ptr<SimulatorProcess> simulator_;
    std::shared_ptr<PublishingPropertyManager> manager_;
    std::unique_ptr<RememberedValues> remembered_;
    std::unique_ptr<AlarmJournal> journal_;
    std::shared_ptr<RecordingPICLServerAgent> hostAgent_;
    std::unique_ptr<ReconnectLoop> hostLoop_;
    std::unique_ptr<LoadedPlugin> plugin_;
    std::shared_ptr<ErrorWatch> errors_;
    std::unique_ptr<StopWatcher> stopWatcher_;
    std::mutex connectLock_;          // a connection is made, or ended by a stop, under it
    bool connectingStopped_ = false;  // guarded by connectLock_
    std::vector<std::shared_ptr<PICLServerAgent>> connections_;  // guarded by connectLock_
    bool shutDown_ = false;
    std::atomic<int> failedAttempts_{0};  // since the last loss, counted by the host's loop
    // When the host's client last began an attempt to connect or lost its connection (steady
    // clock ticks; 0: never).
    std::atomic<int64_t> lastAttempt_{0};
};
