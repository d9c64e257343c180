/*
 * Runs one host session: it loads the remembered values and the plugin, starts a printer simulator
 * when no server is given, and waits for the printer in one of three ways before the plugin's
 * Init. After Init it builds the error watch, the remembered-value saving and the fallback mirror.
 * Connection events and error states all pass through hub_, whose observers (the timeline, and
 * remembered occurrences when there is a state file but no journal) show or keep them. Shutdown
 * undoes Start in a fixed order and is reached from the destructor too. The abandoned_ flag lets
 * Shutdown cut short an Init running on the background waiter thread.
 */
#include "session/host_session.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/install_layout.h"
#include "base/stop_signals.h"
#include "errors/state_vocabulary.h"
#include "host/publishing_property_manager.h"
#include "host/vq_plugin_interface.h"
#include "journal/alarm_journal.h"
#include "picl/client_options.h"
#include "session/app_properties.h"
#include "session/fallback_mirror.h"
#include "session/plugin_loader.h"
#include "session/property_names.h"
#include "session/recording_picl_server_agent.h"
#include "session/remembered_values.h"
#include "session/simulator_process.h"
#include "session/timeline_printer.h"

namespace {

// How long the started simulator may take to say it is listening.
constexpr uint32_t kSimulatorStartMs = 10000;
// How long a restart may take until the host's connection is back.
constexpr uint32_t kReconnectWaitMs = 15000;

// Seconds become milliseconds with one decimal, so 0.01234 gives "12.3 ms".
std::string Milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000.0);
    return text;
}

// The server's socket: the options', or for the simulator the session starts an abstract one,
// which leaves nothing on disk that a kill could leave behind.
std::string SocketPath(const HostOptions& options) {
    // With --tcp alone this returns the empty socket path. Otherwise the pid plus the steady
    // clock's count keeps two sessions, even in one process, from picking the same name.
    if (options.HasServer()) return options.socketPath;
    return "@vorel-host-" + std::to_string(::getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Only the connection fields of the options are copied; the connector is moved in, and an empty
// one leaves the connection to make its own.
PrinterConnection::Settings ConnectionSettings(const HostOptions& options,
                                               const std::string& socketPath,
                                               PrinterConnection::Connector connector) {
    PrinterConnection::Settings settings;
    settings.socketPath = socketPath;
    settings.tcpHost = options.tcpHost;
    settings.tcpPort = options.tcpPort;
    settings.replyTimeout = options.replyTimeout;
    settings.connector = std::move(connector);
    return settings;
}

StartResult Refused(StartResult::Outcome outcome, std::string problem) {
    return StartResult{outcome, std::move(problem)};
}

}  // namespace

// The connection's initializer reads socketPath_, so socketPath_ must be initialized before
// connection_. Every connection event is posted to hub_, which therefore exists before any event
// can arrive.
HostSession::HostSession(const HostOptions& options, TimelinePrinter& timeline,
                         AlarmJournal* journal, PrinterConnection::Connector connector)
    : options_(options),
      timeline_(timeline),
      journal_(journal),
      socketPath_(SocketPath(options)),
      hub_(journal),
      timelineObserver_(timeline),
      connection_(
          ConnectionSettings(options, socketPath_, std::move(connector)),
          [this](const ConnectionEvent& event) { hub_.Post(event); }, timeline.AsLog()) {
    hub_.AddObserver(timelineObserver_);
    // With a journal the journal keeps occurrences; only without one, and with a state file, do
    // remembered occurrences observe the hub.
    if (journal_ == nullptr && !options_.stateFile.empty()) {
        hub_.AddObserver(rememberedOccurrences_);
    }
}

// Shutdown returns at once when it already ran, so an earlier explicit call makes this one
// harmless.
HostSession::~HostSession() {
    Shutdown();
}

std::string HostSession::PluginPath(const HostOptions& options) {
    if (!options.plugin.empty()) return options.plugin;
    return FindInstalled(InstalledFile::Plugin);
}

std::string HostSession::SimulatorPath(const HostOptions& options) {
    if (!options.simulator.empty()) return options.simulator;
    return FindInstalled(InstalledFile::Simulator);
}

void HostSession::ShowRequest(const std::string& component, const std::string& groupGuid,
                              const std::string& propertyGuid, const std::string& value,
                              bool sent) {
    // The raw "component/group:property" form is shown unless the host's own view knows the
    // property and can give its display name.
    std::string name = component + "/" + groupGuid + ":" + propertyGuid;
    if (std::shared_ptr<Property> known = HostView(component, groupGuid, propertyGuid)) {
        name = DisplayName(*known);
    }
    timeline_.Note("plugin asks the printer: set " + name + " = " + value +
                   (sent ? "" : " (not sent: no connection)"));
}

StartResult HostSession::Start() {
    // Only the explicit overload can ask for InBackground; this one picks between waiting until
    // stopped (watch mode) and needing the printer.
    return Start(options_.watch ? PrinterWait::UntilStopped : PrinterWait::Needed);
}

StartResult HostSession::Start(PrinterWait wait) {
    // Set before anything connects, so every client request uses --reply-timeout.
    ClientOptions().replyTimeout = options_.replyTimeout;
    InstallStopHandlers();
    hub_.Start();

    manager_ = std::make_shared<PublishingPropertyManager>(L"vorel-host");
    remembered_ = std::make_unique<RememberedValues>(manager_, options_.stateFile, options_.program,
                                                     timeline_);
    // A state file that cannot be read is bad input and ends the start before a simulator or
    // plugin is touched.
    if (Status loaded = remembered_->Load(); !loaded) {
        return Refused(StartResult::Outcome::BadInput, loaded.Problem());
    }
    if (journal_ != nullptr) {
        journal_->SetLog(timeline_.AsLog());
        timeline_.Note("journal: " + journal_->Path() + " (next occurrence " +
                       std::to_string(journal_->NextOccurrence()) + ")");
    }
    PublishAppProperties(*manager_);

    // The simulator is started only when there is neither a server address nor an injected
    // connector; the executable check gives a clear problem rather than a failed spawn.
    if (!options_.HasServer() && !connection_.HasConnector()) {
        const std::string program = SimulatorPath(options_);
        if (::access(program.c_str(), X_OK) != 0) {
            return Refused(StartResult::Outcome::BadInput,
                           "no printer simulator at " + program +
                               "; build it, give --simulator PATH, or connect to a server with "
                               "--socket or --tcp");
        }
        MakeSimulator(options_.model);
        if (const Status started = simulator_->Start(kSimulatorStartMs); !started) {
            // A simulator that rejected its inputs (such as the model) is bad input; any other
            // failure to start is a failure.
            return Refused(simulator_->RefusedInputs() ? StartResult::Outcome::BadInput
                                                       : StartResult::Outcome::Failed,
                           started.Problem());
        }
        timeline_.Note("printer simulator started (pid " + std::to_string(simulator_->Pid()) +
                       ") on " + socketPath_);
    }

    // Only steps check what the plugin asked of the printer.
    connection_.Agent().KeepRequests(!options_.watch);
    connection_.Agent().SetRequestListener([this](const SetRequestRecord& request) {
        ShowRequest(request.component, request.groupGuid, request.propertyGuid, request.value,
                    request.sent);
    });
    // A stop ends the connections, so that requests waiting for answers (in Init, in a
    // catch-up) fail at once instead of sitting out their time-outs.
    stopWatcher_ = std::make_unique<StopWatcher>([this] { connection_.StopConnecting(); });

    // A plugin that cannot be loaded is said before anyone waits for a printer.
    if (StartResult loaded = LoadPlugin(); !loaded.Running()) return loaded;

    // Needed fails after --connect-timeout; UntilStopped waits with no limit, so its only failure
    // is a stop. InBackground returns a running result at once, and the thread's InitPlugin result
    // is dropped.
    switch (wait) {
        case PrinterWait::Needed:
            if (!connection_.ConnectHost(false, options_.connectTimeout)) {
                if (StopRequested()) return Refused(StartResult::Outcome::Stopped, "stopped");
                return Refused(StartResult::Outcome::Failed,
                               connection_.UnreachableProblem(options_.connectTimeout));
            }
            break;
        case PrinterWait::UntilStopped:
            if (!connection_.ConnectHost(true, 0)) {
                return Refused(StartResult::Outcome::Stopped, "stopped");
            }
            break;
        case PrinterWait::InBackground:
            printerWaiter_ = std::thread([this] {
                if (connection_.ConnectHost(true, options_.connectTimeout)) InitPlugin();
            });
            return StartResult{};
    }
    // A stop may arrive just as the connection succeeds; Init is then not started.
    if (StopRequested()) return Refused(StartResult::Outcome::Stopped, "stopped");
    return InitPlugin();
}

void HostSession::MakeSimulator(const std::string& model) {
    const bool verbose = options_.verbose;
    TimelinePrinter* timeline = &timeline_;
    // The line callback captures the verbose flag and the timeline pointer rather than this;
    // simulator lines show only with --verbose.
    simulator_ = std::make_unique<SimulatorProcess>(
        SimulatorProcess::Settings{SimulatorPath(options_), model, socketPath_},
        [verbose, timeline](const std::string& line) {
            if (verbose) timeline->Note("simulator: " + line);
        });
}

// Needs errors_ when the remembered values are used, so it is only called after
// ErrorWatch::Create. The journal, when present, takes precedence over the state file.
ErrorWatch::Resumption HostSession::Resumption() const {
    ErrorWatch::Resumption resumption;
    if (journal_ != nullptr) {
        resumption.open = journal_->OpenAtStart();
        resumption.hostStopped = journal_->LastRunEnded();
    } else if (remembered_ && remembered_->Keeps()) {
        resumption.open = RememberedOccurrences::Read(*remembered_, errors_->Errors());
    }
    return resumption;
}

StartResult HostSession::LoadPlugin() {
    const std::string path = PluginPath(options_);
    plugin_ = std::make_unique<LoadedPlugin>();
    const Status loaded = plugin_->Load(path);
    if (!loaded) return Refused(StartResult::Outcome::Failed, loaded.Problem());
    timeline_.Note("plugin " + path + " (IID " + kErrorDetectorsPluginIid + ")");
    return StartResult{};
}

StartResult HostSession::InitPlugin() {
    const std::string path = PluginPath(options_);
    // The plugin keeps the manager and the agent; the host keeps its own references too.
    RecordingPICLServerAgent& agent = connection_.Agent();
    // The agent counts every request, so the difference of the counts around Init is what Init
    // sent, e.g. 120 before and 134 after gives 14.
    const uint64_t before = agent.GetRequestCount();
    const auto started = std::chrono::steady_clock::now();
    plugin_->Host()->Init(manager_, connection_.SharedAgent());
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const uint64_t after = agent.GetRequestCount();
    timeline_.Note("Init took " + Milliseconds(took) + " and sent " +
                   std::to_string(after - before) + " requests (agent request count " +
                   std::to_string(before) + " before, " + std::to_string(after) + " after)");
    // A screen closed while Init waited cut its requests short: what it made of that is no news.
    if (abandoned_.load()) return Refused(StartResult::Outcome::Stopped, "stopped");

    const std::vector<std::shared_ptr<Property>> fallbacks = PublishedFallbacks(*manager_);
    timeline_.Note("fallbacks used: " +
                   (fallbacks.empty() ? std::string("none") : std::to_string(fallbacks.size())));
    for (const std::shared_ptr<Property>& property : fallbacks) {
        const std::string& guid = property->GetGuid();
        // The fallback property's GUID is read as a 36-character component GUID, one separator
        // character, then the property's own GUID.
        timeline_.Note("  " + DisplayName(*property) + " = " + property->GetValueString() +
                       "  (component " + guid.substr(0, 36) + " lacks " + property->GetGroupGuid() +
                       ":" + guid.substr(37) + ")");
    }

    std::vector<std::string> missing;
    // Errors without a published state property are listed into missing and reported, but the
    // session still goes on.
    errors_ = ErrorWatch::Create(*manager_, plugin_->ErrorPropertyGuids(),
                                 plugin_->SpecificErrorInfo(), &missing);
    for (const std::string& guid : missing) {
        timeline_.Problem(options_.program + ": the plugin names error " + guid +
                          " but published no state property for it");
    }
    const size_t count = errors_->Errors().size();
    timeline_.Note(std::to_string(count) + " errors published; states other than Inactive:");
    // An answer to an error is applied only while the printer link is Connected; otherwise it
    // fails with the link's state named.
    errors_->CheckPrinterWith([this]() -> Status {
        // What an answer makes the plugin write would not reach the printer, or would pile up
        // for it: the answer waits for a printer that takes it.
        const PrinterLink link = connection_.Link();
        if (link == PrinterLink::Connected) return Done();
        return Fail(std::string("the printer is ") + LinkWord(link) +
                    ": the answer was not applied");
    });
    // The occurrence observer gets the remembered values before errors_->Start posts the first
    // states to the hub.
    rememberedOccurrences_.Keep(remembered_.get());
    const size_t raised = errors_->Start(hub_, journal_, Resumption());
    // Acknowledgements are restored from values remembered in the app messaging group; the
    // callback's result says whether one was found.
    errors_->AcknowledgementsRestored([this](const std::string& guid, std::string* value) {
        return manager_->GetRememberedValue(kGroupAppMessagingGuid, guid, *value);
    });
    // The first states are shown before anything else is said.
    hub_.Settle();
    // raised counts the errors that started in a state other than Inactive, so "none" follows an
    // empty list.
    if (raised == 0) timeline_.Note("  none");
    std::vector<std::string> fallbackNames;
    for (const std::shared_ptr<Property>& property : fallbacks) {
        fallbackNames.push_back(DisplayName(*property));
    }
    timeline_.Record(JsonRecord("init")
                         .Text("plugin", path)
                         .Integer("took_us", static_cast<long long>(took * 1e6))
                         .Integer("requests", static_cast<long long>(after - before))
                         .List("fallbacks", fallbackNames)
                         .Integer("errors", static_cast<long long>(count))
                         .Integer("raised", static_cast<long long>(raised)));
    // Saving remembered values starts only after Init and the first states, so those first writes
    // are not saved as changes.
    remembered_->Start();
    // From here on a printer value the plugin had to take a fallback for replaces it.
    fallbackMirror_ =
        std::make_unique<FallbackMirror>(*manager_, connection_.Agent(), timeline_.AsLog());
    fallbackMirror_->Start();
    return StartResult{};
}

void HostSession::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // The waiter thread exists only after an InBackground start; it must end before the connection
    // and the plugin go, since its InitPlugin uses both.
    if (printerWaiter_.joinable()) {
        // Ends the wait, and the requests of an Init under way, at once.
        abandoned_.store(true);
        connection_.StopConnecting();
        printerWaiter_.join();
    }
    stopWatcher_.reset();
    // Answers stop before the connection shuts down, so none is applied to a closing link.
    answers_.Stop();
    connection_.Shutdown();
    {
        const uint64_t dropped = DroppedFrames();
        if (dropped > 0) {
            timeline_.Note(std::to_string(dropped) + (dropped == 1 ? " frame" : " frames") +
                           " from the printer server dropped: not enough memory to take it in");
        }
    }
    // What the journal and the hub still hold reaches every output before the watch goes.
    hub_.Stop();
    if (remembered_) remembered_->Stop();
    if (fallbackMirror_) fallbackMirror_->Stop();
    errors_.reset();
    if (plugin_) plugin_->Release();
    // The listener captures this, so it is cleared before the session goes away; the simulator is
    // stopped last, after the connection is closed.
    connection_.Agent().SetRequestListener(nullptr);
    if (simulator_) simulator_->Stop();
}

bool HostSession::StateSaveFailed() const {
    // False when Start never made the remembered values.
    return remembered_ && remembered_->SaveFailed();
}

Status HostSession::RestartSimulator(const std::string& model) {
    if (!simulator_) return Fail("restart printer needs the simulator started by the host program");
    // The count is taken before the stop, so the wait below looks for a reconnection made after
    // it, not an earlier one.
    const uint64_t before = connection_.Reconnections();
    simulator_->Stop();
    timeline_.Note("printer simulator stopped");
    // An empty model reuses the current simulator settings, which hold whichever model was given
    // last.
    if (!model.empty()) {
        // Later restarts keep this model: the printer stays the one it became.
        MakeSimulator(model);
        timeline_.Note("printer simulator model: " + model);
    }
    // A failed start is returned as it stands; the connection is then not waited for.
    if (const Status started = simulator_->Start(kSimulatorStartMs); !started) return started;
    timeline_.Note("printer simulator started again (pid " + std::to_string(simulator_->Pid()) +
                   ") on " + socketPath_);
    if (!connection_.WaitForReconnection(before, kReconnectWaitMs)) {
        return Fail("the host's connection to the restarted printer did not come back within " +
                    std::to_string(kReconnectWaitMs) + " ms");
    }
    return Done();
}
