/*
 * Keeps the host's own client connected to the printer server from start to shutdown, and tells
 * each change of the link as a connection event. ConnectHost starts the probe, builds the
 * reconnect loop (its attempt step is Connect, its catch-up step CatchUp), hands every loss to
 * that loop through the client's disconnect handler, then connects with growing pauses and
 * subscribes until the printer answers with properties. Link changes go through Post or
 * ProbeOutcome under linkLock_, which store link_ and linkNow_ before telling events_.
 * connectLock_ guards stopped_ and the extra clients, so that after StopConnecting or Shutdown
 * every Connect fails and any pause wakes.
 */
#include "session/printer_connection.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/stop_signals.h"
#include "errors/state_vocabulary.h"
#include "properties/property_table.h"
#include "session/printer_probe.h"
#include "session/reconnect_loop.h"
#include "session/recording_picl_server_agent.h"

// The probe is handed these two in this order, so it looks for a known property in the printer
// component before the system one, and SubscribeAll subscribes in the same order.
const char* const PrinterConnection::kPrinterComponents[2] = {kPrinterComponentGuid.c_str(),
                                                              kSystemComponentGuid.c_str()};

namespace {

// While waiting for the printer at start, attempts between two notes at most (an hour at the
// longest pause).
constexpr int kWaitingNoteEvery = 720;
// Failed attempts after a loss (about 3 s of pauses) before the printer counts as unreachable.
constexpr int kUnreachableAfterAttempts = 5;
// How long a pause between attempts goes without looking for a stop signal.
constexpr uint32_t kPauseSliceMs = 100;

}  // namespace

// The client exists from the start, so that a watchdog may look at it from another thread
// while the session starts.
PrinterConnection::PrinterConnection(Settings settings,
                                     std::function<void(const ConnectionEvent&)> events, Log log)
    : settings_(std::move(settings)),
      events_(std::move(events)),
      log_(std::move(log)),
      agent_(std::make_shared<RecordingPICLServerAgent>()) {
    // The probe watches the host's client and uses replyTimeout as its answer time; its verdicts
    // go to ProbeOutcome. Its threads start only when ConnectHost calls Start.
    probe_ = std::make_unique<PrinterProbe>(
        *agent_,
        std::vector<std::string>(std::begin(kPrinterComponents), std::end(kPrinterComponents)),
        settings_.probeQuietMs, settings_.replyTimeout,
        [this](bool answered) { ProbeOutcome(answered); });
}

// Stops the loop, disconnects, and joins the probe's threads before any member is destroyed.
// Running it again after an explicit Shutdown repeats the steps; both Stop methods join only
// threads that are still joinable.
PrinterConnection::~PrinterConnection() {
    Shutdown();
}

// A connector wins over both addresses, and a TCP host wins over the socket path. A host
// containing a colon is taken as an IPv6 literal and bracketed, e.g. host ::1, port 9000 gives
// tcp:[::1]:9000, so the port separator stays unambiguous.
std::string PrinterConnection::ServerAddress() const {
    if (settings_.connector) return "the printer in this process";
    if (!settings_.tcpHost.empty()) {
        const bool v6 = settings_.tcpHost.find(':') != std::string::npos;
        return "tcp:" + (v6 ? "[" + settings_.tcpHost + "]" : settings_.tcpHost) + ":" +
               std::to_string(settings_.tcpPort);
    }
    return "unix:" + settings_.socketPath;
}

// Only kind, link and server are filled; attempts, properties and milliseconds keep their
// defaults.
void PrinterConnection::Tell(ConnectionEvent::Kind kind, PrinterLink link) {
    ConnectionEvent event;
    event.kind = kind;
    event.link = link;
    event.server = ServerAddress();
    Post(event);
}

// events_ runs with linkLock_ held, so events are told one at a time in the order their links were
// stored; a handler that calls back into Post or ProbeOutcome on the same thread would block on
// the non-recursive mutex.
void PrinterConnection::Post(const ConnectionEvent& event) {
    std::lock_guard<std::mutex> hold(linkLock_);
    link_ = event.link;
    linkNow_.store(link_);
    events_(event);
}

// Only two transitions exist: from Connected to Unresponsive on a missing answer while the client
// is still connected, and from Unresponsive back to Connected on an answer. Every other outcome,
// such as an answer while already Connected or silence while Reconnecting, changes nothing and
// tells nothing. Checking IsConnected keeps a dropped connection from being reported as a hang.
void PrinterConnection::ProbeOutcome(bool answered) {
    std::lock_guard<std::mutex> hold(linkLock_);
    const auto now = std::chrono::steady_clock::now();
    ConnectionEvent event;
    event.server = ServerAddress();
    if (!answered && link_ == PrinterLink::Connected && agent_->IsConnected()) {
        event.kind = ConnectionEvent::Kind::Unresponsive;
        event.link = PrinterLink::Unresponsive;
        event.milliseconds = settings_.replyTimeout;
        unresponsiveSince_ = now;
    } else if (answered && link_ == PrinterLink::Unresponsive) {
        event.kind = ConnectionEvent::Kind::Responding;
        event.link = PrinterLink::Connected;
        // Time spent unresponsive, e.g. unresponsive at 10.0 s on the steady clock and answering
        // at 14.5 s gives 4500.
        event.milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - unresponsiveSince_).count();
    } else {
        return;
    }
    link_ = event.link;
    linkNow_.store(link_);
    events_(event);
}

PrinterLink PrinterConnection::Link() const {
    return linkNow_.load();
}

void PrinterConnection::NoteAttempt() {
    // Stored as raw steady-clock ticks so an atomic can hold it; IsAlive turns it back into a
    // duration.
    lastAttempt_.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Only the host's own client records attempt times and errno; other clients just connect.
// connectLock_ is held for the whole attempt, so a stop either waits for it to finish or makes it
// fail before it begins. A client that is already connected counts as success without a new
// attempt.
bool PrinterConnection::Connect(PICLServerAgent& agent) {
    const bool host = &agent == agent_.get();
    if (host) NoteAttempt();
    std::lock_guard<std::mutex> hold(connectLock_);
    if (stopped_) return false;
    if (agent.IsConnected()) return true;
    if (settings_.connector) {
        std::unique_ptr<ByteStream> stream = settings_.connector();
        // A connector that returns no stream counts as a failed attempt.
        return stream != nullptr && agent.Attach(std::move(stream));
    }
    // The reason of the last failed attempt, for the one line that says the printer is not
    // there; an attempt refused before its socket call leaves none.
    errno = 0;
    const bool connected = !settings_.tcpHost.empty()
                               ? agent.ConnectTcp(settings_.tcpHost, settings_.tcpPort)
                               : agent.ConnectUnix(settings_.socketPath);
    // errno is read right after the connect call, before anything else can overwrite it.
    if (host && !connected) lastConnectError_.store(errno);
    return connected;
}

bool PrinterConnection::ConnectWithin(PICLServerAgent& agent, uint32_t timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (int attempt = 1;; ++attempt) {
        // After every failed attempt the deadline and a stop request are checked, and the next
        // pause is cut to the time left so the wait never runs past timeout.
        if (Connect(agent)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || StopRequested()) return false;
        const uint32_t pause = ReconnectLoop::PauseBefore(attempt);
        SleepUnlessStopped(static_cast<uint32_t>(std::min<long long>(pause, left)));
    }
}

void PrinterConnection::ReportUnreachable(const std::string& consequence) {
    ConnectionEvent event;
    event.kind = ConnectionEvent::Kind::Unreachable;
    event.link = PrinterLink::Unreachable;
    event.server = ServerAddress();
    // Empty when the reconnect loop reports it; ConnectAtStart and ConnectHost put what happens
    // next here.
    event.consequence = consequence;
    Post(event);
}

// Returns true once the whole pause has passed, false as soon as stopped_ or a stop request is
// seen. wait_for releases connectLock_ while waiting, so Connect and StopConnecting on other
// threads are not held up. StopConnecting and Shutdown notify stopChanged_, but a stop request is
// only polled, so it is noticed within about kPauseSliceMs.
bool PrinterConnection::PauseUnlessStopped(uint32_t milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> hold(connectLock_);
    // In slices, so that a stop signal ends the pause without a watcher's help.
    while (!stopped_ && !StopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        stopChanged_.wait_for(hold, std::min<std::chrono::steady_clock::duration>(
                                        until - now, std::chrono::milliseconds(kPauseSliceMs)));
    }
    return false;
}

// Before the deadline each pause is cut to the time left. Past it, without untilStopped the call
// returns false; with it, the first failure past the deadline reports the printer unreachable
// once, and later pauses are the loop's full growing ones.
bool PrinterConnection::ConnectAtStart(bool untilStopped, uint32_t timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    bool waiting = false;
    for (int attempt = 1;; ++attempt) {
        if (Connect(*agent_)) return true;
        if (StopRequested() || Stopping()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        uint32_t pause = ReconnectLoop::PauseBefore(attempt);
        if (left > 0) {
            pause = static_cast<uint32_t>(std::min<long long>(pause, left));
        } else if (!untilStopped) {
            return false;
        } else if (!waiting) {
            waiting = true;
            ReportUnreachable("waiting for it, trying again after pauses growing to " +
                              std::to_string(ReconnectLoop::kLongestPauseMs / 1000) + " s");
        } else if ((attempt >= 4 && (attempt & (attempt - 1)) == 0) ||
                   attempt % kWaitingNoteEvery == 0) {
            // Ever rarer, so that a long wait does not flood the log.
            log_(Severity::Info, "still waiting for the printer server at " + ServerAddress() +
                                     " (" + std::to_string(attempt) + " attempts)");
        }
        if (!PauseUnlessStopped(pause)) return false;
    }
}

// The count is read from each component's table after its subscription, whether or not that
// subscription was answered; a component with no table counts zero.
size_t PrinterConnection::SubscribeAll(PICLServerAgent& agent, bool report) {
    size_t known = 0;
    std::vector<std::pair<Severity, std::string>> notes;
    for (const char* component : kPrinterComponents) {
        const bool subscribed =
            agent.SubscribeAllCurrentAndNewProperties(component, settings_.replyTimeout);
        PropertyTable* table = agent.GetComponentTable(component);
        const size_t count = table ? table->GetProperties().size() : 0;
        known += count;
        if (subscribed) {
            notes.emplace_back(Severity::Info, "subscribed to all properties of component " +
                                                   std::string(component) + ": " +
                                                   std::to_string(count) + " known");
        } else {
            notes.emplace_back(Severity::Warning,
                               "the printer server did not answer the subscription to component " +
                                   std::string(component));
        }
    }
    // A server that gave nothing at all is said once, by the caller.
    if (report && known > 0) {
        for (const auto& [severity, line] : notes) log_(severity, line);
    }
    return known;
}

// Runs on the loop's thread after each reconnection: it subscribes without logging, asks the
// client to refresh what it already knows, and posts Restored with the attempts taken, the
// properties known and whether the refresh was sent, which sets the link back to Connected.
void PrinterConnection::CatchUp(int attempts) {
    const size_t known = SubscribeAll(*agent_, false);
    const bool refreshed = agent_->RefreshKnownProperties(settings_.replyTimeout);
    ConnectionEvent event;
    event.kind = ConnectionEvent::Kind::Restored;
    event.link = PrinterLink::Connected;
    event.server = ServerAddress();
    event.attempts = attempts;
    event.properties = known;
    event.refreshSent = refreshed;
    Post(event);
}

bool PrinterConnection::ConnectHost(bool untilStopped, uint32_t timeout) {
    // The loop is built before the disconnect handler is set, because the handler calls
    // loop_->ConnectionLost.
    probe_->Start();
    loop_ = std::make_unique<ReconnectLoop>(
        [this] {
            const bool connected = Connect(*agent_);
            // The counter equals the limit only once per loss, so the fifth failed attempt after a
            // loss gives the single Unreachable event, and later failures add none. The handler
            // sets the counter back to 0 on the next loss.
            if (!connected && ++failedAttempts_ == kUnreachableAfterAttempts) {
                ReportUnreachable("");
            }
            return connected;
        },
        [this](int attempts) { CatchUp(attempts); });
    agent_->SetDisconnectHandler([this] {
        failedAttempts_ = 0;
        // Marking the loss as an attempt keeps IsAlive true while the loop pauses before its first
        // real attempt.
        NoteAttempt();
        Tell(ConnectionEvent::Kind::Lost, PrinterLink::Reconnecting);
        loop_->ConnectionLost();
    });
    if (!ConnectAtStart(untilStopped, timeout)) return false;
    // Connected is told as soon as the socket connects, before any properties have arrived.
    Tell(ConnectionEvent::Kind::Connected, PrinterLink::Connected);
    // Init needs the printer's values: a server that takes the connection but answers nothing
    // has given none yet.
    for (int attempt = 1; SubscribeAll(*agent_, true) == 0; ++attempt) {
        silent_.store(true);
        // Leaves silent_ set, so UnreachableProblem says the server answered nothing instead of
        // giving a connect error.
        if (!untilStopped) return false;
        if (attempt == 1) {
            ReportUnreachable(
                "it took the connection but answers nothing; Init waits for its "
                "values");
        }
        if (!PauseUnlessStopped(ReconnectLoop::PauseBefore(attempt))) return false;
    }
    // A server that was silent and then answered is told as Connected once more, clearing the
    // earlier Unreachable.
    if (silent_.exchange(false)) Tell(ConnectionEvent::Kind::Connected, PrinterLink::Connected);
    return true;
}

std::string PrinterConnection::UnreachableProblem(uint32_t timeout) const {
    // Silence takes precedence over the last errno, since the connection itself succeeded.
    if (silent_.load()) {
        return "the printer server at " + ServerAddress() +
               " took the connection but did not answer the subscription to its properties "
               "(waited " +
               std::to_string(settings_.replyTimeout) + " ms, see --reply-timeout)";
    }
    const int reason = lastConnectError_.load();
    return "cannot reach the printer server at " + ServerAddress() +
           (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()) +
           " (tried for " + std::to_string(timeout) + " ms, see --connect-timeout)";
}

void PrinterConnection::AddConnection(std::shared_ptr<PICLServerAgent> agent) {
    std::lock_guard<std::mutex> hold(connectLock_);
    // A client added after StopConnecting is not disconnected by that call, though any later
    // Connect through this object fails.
    connections_.push_back(std::move(agent));
}

void PrinterConnection::StopConnecting() {
    std::lock_guard<std::mutex> hold(connectLock_);
    // stopped_ is set under connectLock_, so a Connect in progress finishes first and every later
    // one returns false; the notification wakes PauseUnlessStopped at once.
    stopped_ = true;
    stopChanged_.notify_all();
    agent_->Disconnect();
    for (const std::shared_ptr<PICLServerAgent>& agent : connections_) agent->Disconnect();
}

bool PrinterConnection::WaitForReconnection(uint64_t before, uint32_t timeout) {
    // False when ConnectHost never built the loop.
    return loop_ && loop_->WaitForReconnection(before, timeout);
}

void PrinterConnection::Shutdown() {
    // The loop first, so that nothing connects again; then the connections, whose receiving
    // threads are joined (no detector runs after this).
    if (loop_) loop_->Stop();
    // Clearing the handler first means the disconnection below neither tells Lost nor calls into
    // the stopped loop.
    agent_->SetDisconnectHandler(nullptr);
    agent_->Disconnect();
    // After the disconnection, which ends a write of its blocked on a printer that reads
    // nothing.
    probe_->Stop();
    // The other clients' owners may still try to connect them: no attempt succeeds now.
    std::lock_guard<std::mutex> hold(connectLock_);
    stopped_ = true;
    stopChanged_.notify_all();
    for (const std::shared_ptr<PICLServerAgent>& agent : connections_) agent->Disconnect();
}

bool PrinterConnection::Stopping() const {
    std::lock_guard<std::mutex> hold(connectLock_);
    return stopped_;
}

uint64_t PrinterConnection::Reconnections() const {
    // 0 until ConnectHost has built the loop.
    return loop_ ? loop_->Reconnections() : 0;
}

uint64_t PrinterConnection::DroppedFrames() {
    uint64_t dropped = agent_->GetDroppedFrameCount();
    // connectLock_ is taken for the other clients only, because AddConnection may add to
    // connections_ meanwhile.
    std::lock_guard<std::mutex> hold(connectLock_);
    for (const std::shared_ptr<PICLServerAgent>& agent : connections_) {
        dropped += agent->GetDroppedFrameCount();
    }
    return dropped;
}

bool PrinterConnection::IsAlive(std::chrono::steady_clock::duration patience) const {
    // While connected, alive means the current message has been handled for less than patience.
    if (agent_->IsConnected()) return agent_->HandlingFor() < patience;
    const int64_t last = lastAttempt_.load();
    // Not connected and no attempt ever begun counts as not alive.
    if (last == 0) return false;
    const auto since = std::chrono::steady_clock::now().time_since_epoch() -
                       std::chrono::steady_clock::duration(last);
    // Between attempts the loop sleeps at most kLongestPauseMs, so e.g. with patience P, the last
    // attempt having begun more than kLongestPauseMs + P ago means attempts have stopped.
    return since < std::chrono::milliseconds(ReconnectLoop::kLongestPauseMs) + patience;
}

std::shared_ptr<Property> PrinterConnection::HostView(const std::string& component,
                                                      const std::string& groupGuid,
                                                      const std::string& propertyGuid) {
    PropertyTable* table = agent_->GetComponentTable(component);
    // Null also when the host's client has no table for the component yet.
    return table ? table->Find(propertyGuid, groupGuid) : nullptr;
}
