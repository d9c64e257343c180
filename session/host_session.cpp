#include "session/host_session.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "errors/state_vocabulary.h"
#include "host/publishing_property_manager.h"
#include "host/vq_plugin_interface.h"
#include "journal/alarm_journal.h"
#include "json/json_escape.h"
#include "picl/client_options.h"
#include "session/app_properties.h"
#include "session/error_watch.h"
#include "session/plugin_loader.h"
#include "session/property_names.h"
#include "session/reconnect_loop.h"
#include "session/recording_picl_server_agent.h"
#include "session/remembered_values.h"
#include "session/simulator_process.h"
#include "session/stop_request.h"
#include "session/timeline_printer.h"

const char* const HostSession::kPrinterComponents[2] = {kPrinterComponentGuid.c_str(),
                                                        kSystemComponentGuid.c_str()};

#ifndef VOREL_BIN_TO_PLUGINS
#define VOREL_BIN_TO_PLUGINS "../lib/vorel/plugins"
#endif

namespace {

// How long the started simulator may take to say it is listening.
constexpr uint32_t kSimulatorStartMs = 10000;
// How long a restart may take until the host's connection is back.
constexpr uint32_t kReconnectWaitMs = 15000;
// While waiting for the printer at start, attempts between two notes at most (an hour at the
// longest pause).
constexpr int kWaitingNoteEvery = 720;
// Failed attempts after a loss (about 3 s of pauses) before the printer counts as unreachable.
constexpr int kUnreachableAfterAttempts = 5;

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string text(path, static_cast<size_t>(length));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// The build tree's file where there is one, else the installed layout's: a host program run from
// the build tree never picks up an installed copy by accident.
std::string BuildTreeOrInstalled(const std::string& buildTree, const std::string& installed) {
    return ::access(buildTree.c_str(), F_OK) == 0 || ::access(installed.c_str(), F_OK) != 0
               ? buildTree
               : installed;
}

// A fallback carries "componentGUID-propertyGUID" as its GUID.
bool IsCompositeGuid(const std::string& guid) {
    return guid.size() == 73 && guid[36] == '-' && IsGuidText(guid.substr(0, 36)) &&
           IsGuidText(guid.substr(37));
}

std::string Milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000.0);
    return text;
}

}  // namespace

// The client exists from the start, so that a watchdog may look at it from another thread
// while Start runs.
HostSession::HostSession(const HostOptions& options, TimelinePrinter& timeline)
    : options_(options),
      timeline_(timeline),
      hostAgent_(std::make_shared<RecordingPICLServerAgent>()) {}

HostSession::~HostSession() {
    Shutdown();
}

std::string HostSession::PluginPath(const HostOptions& options) {
    if (!options.plugin.empty()) return options.plugin;
    const std::string directory = ProgramDirectory();
    return BuildTreeOrInstalled(
        directory + "/../plugins/libvorel_error_detectors.so",
        directory + "/" VOREL_BIN_TO_PLUGINS "/libvorel_error_detectors.so");
}

std::string HostSession::SimulatorPath(const HostOptions& options) {
    if (!options.simulator.empty()) return options.simulator;
    const std::string directory = ProgramDirectory();
    return BuildTreeOrInstalled(directory + "/../simulator/printer-simulator",
                                directory + "/printer-simulator");
}

std::string HostSession::ServerAddress() const {
    if (!options_.tcpHost.empty()) {
        return "tcp:" + options_.tcpHost + ":" + std::to_string(options_.tcpPort);
    }
    return "unix:" + socketPath_;
}

bool HostSession::Connect(PICLServerAgent& agent) {
    if (&agent == hostAgent_.get()) NoteAttempt();
    std::lock_guard<std::mutex> hold(connectLock_);
    if (connectingStopped_) return false;
    if (agent.IsConnected()) return true;
    if (!options_.tcpHost.empty()) return agent.ConnectTcp(options_.tcpHost, options_.tcpPort);
    return agent.ConnectUnix(socketPath_);
}

bool HostSession::ConnectWithin(PICLServerAgent& agent, uint32_t timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (int attempt = 1;; ++attempt) {
        if (Connect(agent)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || StopRequested()) return false;
        const uint32_t pause = ReconnectLoop::PauseBefore(attempt);
        SleepUnlessStopped(static_cast<uint32_t>(std::min<long long>(pause, left)));
    }
}

void HostSession::ReportUnreachable(const std::string& consequence) {
    timeline_.Note("cannot reach the printer server at " + ServerAddress() + "; " + consequence);
    timeline_.Record(
        JsonRecord("connection").Text("event", "unreachable").Text("server", ServerAddress()));
    TellLink(PrinterLink::Unreachable);
}

bool HostSession::ConnectUntilStopped(PICLServerAgent& agent) {
    for (int attempt = 1;; ++attempt) {
        if (Connect(agent)) return true;
        if (StopRequested()) return false;
        const uint32_t pause = ReconnectLoop::PauseBefore(attempt);
        if (attempt == 1) {
            ReportUnreachable("waiting for it, trying again after pauses growing to " +
                              std::to_string(ReconnectLoop::kLongestPauseMs / 1000) + " s");
        } else if ((attempt >= 4 && (attempt & (attempt - 1)) == 0) ||
                   attempt % kWaitingNoteEvery == 0) {
            // Ever rarer, so that a long wait does not flood the log.
            timeline_.Note("still waiting for the printer server at " + ServerAddress() + " (" +
                           std::to_string(attempt) + " attempts)");
        }
        if (!SleepUnlessStopped(pause)) return false;
    }
}

size_t HostSession::SubscribeAll(PICLServerAgent& agent, bool report) {
    size_t known = 0;
    for (const char* component : kPrinterComponents) {
        const bool subscribed =
            agent.SubscribeAllCurrentAndNewProperties(component, options_.replyTimeout);
        PropertyTable* table = agent.GetComponentTable(component);
        const size_t count = table ? table->GetProperties().size() : 0;
        known += count;
        if (!report) continue;
        if (subscribed) {
            timeline_.Note("subscribed to all properties of component " + std::string(component) +
                           ": " + std::to_string(count) + " known");
        } else {
            timeline_.Note("the printer server did not answer the subscription to component " +
                           std::string(component));
        }
    }
    return known;
}

void HostSession::CatchUpHostAgent(int attempts) {
    const size_t known = SubscribeAll(*hostAgent_, false);
    const bool refreshed = hostAgent_->RefreshKnownProperties(options_.replyTimeout);
    timeline_.Note("reconnected to the printer server after " + std::to_string(attempts) +
                   (attempts == 1 ? " attempt" : " attempts") + "; asked again for all " +
                   std::to_string(known) + " known properties" +
                   (refreshed ? "" : " (the request could not be sent)"));
    timeline_.Record(JsonRecord("connection")
                         .Text("event", "restored")
                         .Text("server", ServerAddress())
                         .Integer("attempts", attempts)
                         .Integer("properties", static_cast<long long>(known)));
    TellLink(PrinterLink::Connected);
}

const char* HostSession::LinkWord(PrinterLink link) {
    switch (link) {
        case PrinterLink::Connected:
            return "connected";
        case PrinterLink::Reconnecting:
            return "reconnecting";
        case PrinterLink::Unreachable:
            break;
    }
    return "unreachable";
}

void HostSession::TellLink(PrinterLink link) {
    for (const LinkListener& listener : linkListeners_) listener(link);
}

void HostSession::NoteAttempt() {
    lastAttempt_.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

bool HostSession::IsAlive(std::chrono::steady_clock::duration patience) const {
    if (hostAgent_->IsConnected()) return hostAgent_->HandlingFor() < patience;
    const int64_t last = lastAttempt_.load();
    if (last == 0) return false;
    const auto since = std::chrono::steady_clock::now().time_since_epoch() -
                       std::chrono::steady_clock::duration(last);
    return since < std::chrono::milliseconds(ReconnectLoop::kLongestPauseMs) + patience;
}

uint64_t HostSession::Reconnections() const {
    return hostLoop_ ? hostLoop_->Reconnections() : 0;
}

uint64_t HostSession::DroppedFrames() {
    uint64_t dropped = hostAgent_->GetDroppedFrameCount();
    std::lock_guard<std::mutex> hold(connectLock_);
    for (const std::shared_ptr<PICLServerAgent>& agent : connections_) {
        dropped += agent->GetDroppedFrameCount();
    }
    return dropped;
}

void HostSession::ShowRequest(const std::string& component, const std::string& groupGuid,
                              const std::string& propertyGuid, const std::string& value,
                              bool sent) {
    std::string name = component + "/" + groupGuid + ":" + propertyGuid;
    if (std::shared_ptr<Property> known = HostView(component, groupGuid, propertyGuid)) {
        name = DisplayName(*known);
    }
    timeline_.Note("plugin asks the printer: set " + name + " = " + value +
                   (sent ? "" : " (not sent: no connection)"));
}

int HostSession::Start() {
    ClientOptions().replyTimeout = options_.replyTimeout;
    InstallStopHandlers();

    manager_ = std::make_shared<PublishingPropertyManager>(L"vorel-host");
    remembered_ = std::make_unique<RememberedValues>(manager_, options_.stateFile, options_.program,
                                                     timeline_);
    if (!remembered_->Load()) return kExitBadInput;
    if (!options_.journal.empty()) {
        AlarmJournal::Opening opening =
            AlarmJournal::Open(options_.journal, options_.journalLimits);
        if (!opening.journal) {
            timeline_.Problem(options_.program + ": --journal: " + opening.problem +
                              "; nothing was started");
            return kExitBadInput;
        }
        if (!opening.notice.empty()) timeline_.Note("journal: " + opening.notice);
        journal_ = std::move(opening.journal);
        TimelinePrinter* timeline = &timeline_;
        journal_->SetLog([timeline](const std::string& line) { timeline->Problem(line); });
        timeline_.Note("journal: " + options_.journal + " (next occurrence " +
                       std::to_string(journal_->NextOccurrence()) + ")");
    }
    PublishAppProperties(*manager_);

    if (options_.HasServer()) {
        socketPath_ = options_.socketPath;
    } else {
        const std::string program = SimulatorPath(options_);
        if (::access(program.c_str(), X_OK) != 0) {
            timeline_.Problem(options_.program + ": no printer simulator at " + program +
                              "; build it, give --simulator PATH, or connect to a server with "
                              "--socket or --tcp");
            return kExitBadInput;
        }
        // An abstract socket: nothing on disk that a kill could leave behind.
        socketPath_ = "@vorel-host-" + std::to_string(::getpid()) + "-" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        MakeSimulator(options_.model);
        std::string error;
        if (!simulator_->Start(kSimulatorStartMs, &error)) {
            timeline_.Problem(options_.program + ": " + error);
            return kExitFailure;
        }
        timeline_.Note("printer simulator started (pid " + std::to_string(simulator_->Pid()) +
                       ") on " + socketPath_);
    }

    // Only steps check what the plugin asked of the printer.
    hostAgent_->KeepRequests(!options_.watch);
    hostAgent_->SetRequestListener([this](const SetRequestRecord& request) {
        ShowRequest(request.component, request.groupGuid, request.propertyGuid, request.value,
                    request.sent);
    });
    hostLoop_ = std::make_unique<ReconnectLoop>(
        [this] {
            const bool connected = Connect(*hostAgent_);
            if (!connected && ++failedAttempts_ == kUnreachableAfterAttempts) {
                TellLink(PrinterLink::Unreachable);
            }
            return connected;
        },
        [this](int attempts) { CatchUpHostAgent(attempts); });
    hostAgent_->SetDisconnectHandler([this] {
        timeline_.Note("connection to the printer server lost; reconnecting");
        timeline_.Record(
            JsonRecord("connection").Text("event", "lost").Text("server", ServerAddress()));
        failedAttempts_ = 0;
        NoteAttempt();
        TellLink(PrinterLink::Reconnecting);
        hostLoop_->ConnectionLost();
    });
    // A stop ends the connections, so that requests waiting for answers (in Init, in a
    // catch-up) fail at once instead of sitting out their time-outs.
    stopWatcher_ = std::make_unique<StopWatcher>([this] {
        std::lock_guard<std::mutex> hold(connectLock_);
        connectingStopped_ = true;
        hostAgent_->Disconnect();
        for (const std::shared_ptr<PICLServerAgent>& agent : connections_) agent->Disconnect();
    });

    // A service waits for its printer: Init without it would bind the detectors to fallbacks.
    if (options_.watch ? ConnectUntilStopped(*hostAgent_)
                       : ConnectWithin(*hostAgent_, options_.connectTimeout)) {
        timeline_.Note("connected to the printer server at " + ServerAddress());
        timeline_.Record(
            JsonRecord("connection").Text("event", "connected").Text("server", ServerAddress()));
        TellLink(PrinterLink::Connected);
        SubscribeAll(*hostAgent_, true);
    } else if (!options_.watch) {
        ReportUnreachable("Init will use fallbacks; reconnecting in the background");
        hostLoop_->ConnectionLost();
    }
    if (StopRequested()) return 1;
    return InitPlugin();
}

void HostSession::MakeSimulator(const std::string& model) {
    const bool verbose = options_.verbose;
    TimelinePrinter* timeline = &timeline_;
    simulator_ = std::make_unique<SimulatorProcess>(
        SimulatorProcess::Settings{SimulatorPath(options_), model, socketPath_},
        [verbose, timeline](const std::string& line) {
            if (verbose) timeline->Note("simulator: " + line);
        });
}

int HostSession::InitPlugin() {
    const std::string path = PluginPath(options_);
    plugin_ = std::make_unique<LoadedPlugin>();
    std::string error;
    if (!plugin_->Load(path, &error)) {
        timeline_.Problem(options_.program + ": " + error);
        return kExitFailure;
    }
    timeline_.Note("plugin " + path + " (IID " + kErrorDetectorsPluginIid + ")");

    // The plugin keeps the manager and the agent; the host keeps its own references too.
    const uint64_t before = hostAgent_->GetRequestCount();
    const auto started = std::chrono::steady_clock::now();
    plugin_->Host()->Init(manager_, hostAgent_);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const uint64_t after = hostAgent_->GetRequestCount();
    timeline_.Note("Init took " + Milliseconds(took) + " and sent " +
                   std::to_string(after - before) + " requests (agent request count " +
                   std::to_string(before) + " before, " + std::to_string(after) + " after)");

    std::vector<std::shared_ptr<Property>> fallbacks;
    for (const std::shared_ptr<Property>& property : manager_->GetProperties()) {
        if (IsCompositeGuid(property->GetGuid())) fallbacks.push_back(property);
    }
    timeline_.Note("fallbacks used: " +
                   (fallbacks.empty() ? std::string("none") : std::to_string(fallbacks.size())));
    for (const std::shared_ptr<Property>& property : fallbacks) {
        const std::string& guid = property->GetGuid();
        timeline_.Note("  " + DisplayName(*property) + " = " + property->GetValueString() +
                       "  (component " + guid.substr(0, 36) + " lacks " + property->GetGroupGuid() +
                       ":" + guid.substr(37) + ")");
    }

    std::vector<std::string> missing;
    errors_ = ErrorWatch::Create(*manager_, plugin_->ErrorPropertyGuids(),
                                 plugin_->SpecificErrorInfo(), timeline_, &missing, journal_.get());
    errors_->SetListener(stateListener_);
    errors_->AcknowledgementsRestored([this](const std::string& guid, std::string* value) {
        return manager_->GetRememberedValue(kGroupAppMessagingGuid, guid, *value);
    });
    for (const std::string& guid : missing) {
        timeline_.Problem(options_.program + ": the plugin names error " + guid +
                          " but published no state property for it");
    }
    const size_t count = errors_->Errors().size();
    timeline_.Note(std::to_string(count) + " errors published; states other than Inactive:");
    const size_t raised = errors_->Start();
    // The first states are shown before anything else is said.
    if (journal_) journal_->Flush();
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
    remembered_->Start();
    return 0;
}

void HostSession::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    stopWatcher_.reset();
    // The loops first, so that nothing connects again; then the connections, whose receiving
    // threads are joined (no detector runs after this); then the plugin and the simulator.
    if (hostLoop_) hostLoop_->Stop();
    if (hostAgent_) {
        hostAgent_->SetDisconnectHandler(nullptr);
        hostAgent_->Disconnect();
    }
    {
        // The other clients' owners may still try to connect them: no attempt succeeds now.
        std::lock_guard<std::mutex> hold(connectLock_);
        connectingStopped_ = true;
        for (const std::shared_ptr<PICLServerAgent>& agent : connections_) agent->Disconnect();
    }
    {
        const uint64_t dropped = DroppedFrames();
        if (dropped > 0) {
            timeline_.Note(std::to_string(dropped) + (dropped == 1 ? " frame" : " frames") +
                           " from the printer server dropped: not enough memory to take it in");
        }
    }
    if (remembered_) remembered_->Stop();
    // What the journal still holds is committed and shown before the watch goes.
    if (journal_) journal_->Flush();
    errors_.reset();
    journal_.reset();
    if (plugin_) plugin_->Release();
    if (hostAgent_) hostAgent_->SetRequestListener(nullptr);
    if (simulator_) simulator_->Stop();
}

bool HostSession::StateSaveFailed() const {
    return remembered_ && remembered_->SaveFailed();
}

std::shared_ptr<Property> HostSession::HostView(const std::string& component,
                                                const std::string& groupGuid,
                                                const std::string& propertyGuid) {
    PropertyTable* table = hostAgent_->GetComponentTable(component);
    return table ? table->Find(propertyGuid, groupGuid) : nullptr;
}

void HostSession::AddConnection(std::shared_ptr<PICLServerAgent> agent) {
    std::lock_guard<std::mutex> hold(connectLock_);
    connections_.push_back(std::move(agent));
}

bool HostSession::RestartSimulator(const std::string& model, std::string* error) {
    if (!simulator_) {
        *error = "restart printer needs the simulator started by the host program";
        return false;
    }
    const uint64_t before = hostLoop_->Reconnections();
    simulator_->Stop();
    timeline_.Note("printer simulator stopped");
    if (!model.empty()) {
        // Later restarts keep this model: the printer stays the one it became.
        MakeSimulator(model);
        timeline_.Note("printer simulator model: " + model);
    }
    if (!simulator_->Start(kSimulatorStartMs, error)) return false;
    timeline_.Note("printer simulator started again (pid " + std::to_string(simulator_->Pid()) +
                   ") on " + socketPath_);
    if (!hostLoop_->WaitForReconnection(before, kReconnectWaitMs)) {
        *error = "the host's connection to the restarted printer did not come back within " +
                 std::to_string(kReconnectWaitMs) + " ms";
        return false;
    }
    return true;
}
