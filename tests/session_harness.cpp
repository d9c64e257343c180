/*
 * Runs a simulated printer and, on demand, one host session against it, all inside the test
 * process. The constructor loads the printer model, builds the printer state from it and starts a
 * server for that state. Connect gives each new host connection a fresh socket pair to the server,
 * routed through a PICLRelay when the test set a filter. StartHost builds a timeline that collects
 * what the host says, an optional journal, and a session that connects through Connect; StopHost
 * tears these down. Settle and SetAndSettle poll until the host has caught up with the printer.
 */
#include "tests/session_harness.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "picl/socket_byte_stream.h"
#include "properties/property.h"
#include "session/error_watch.h"
#include "tests/wait_until.h"

namespace {

// What the harness waits on is in memory.
constexpr std::chrono::milliseconds kPoll(2);

}  // namespace

// Each failure is reported with ADD_FAILURE instead of aborting the constructor. A model that does
// not load leaves state_ and server_ null. state_ must exist before server_, which serves it and
// writes its lines to output_.
SessionHarness::SessionHarness() {
    Result<PrinterModel> loaded = LoadPrinterModel(VOREL_PRINTER_MODEL);
    if (!loaded) {
        ADD_FAILURE() << loaded.Problem();
        return;
    }
    model_ = std::move(loaded).Value();
    state_ = std::make_unique<PrinterState>(model_);
    server_ = std::make_unique<SimulatorServer>(*state_, output_);
    if (const Status started = server_->Start(); !started) ADD_FAILURE() << started.Problem();
}

// StopHost runs first, so the session shuts down while the server it talks to is still up. The
// server check covers a constructor that stopped before making one.
SessionHarness::~SessionHarness() {
    StopHost();
    if (server_) server_->Stop();
}

// The session calls this each time it needs a link. Null means no connection: the test made the
// printer unreachable, no socket pair could be made, or the server refused its end. ends[1] goes
// to the server and ends[0] becomes the printer-side stream.
std::unique_ptr<ByteStream> SessionHarness::Connect() {
    if (!reachable_) return nullptr;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    if (!server_->Serve(ends[1])) {
        ::close(ends[0]);
        return nullptr;
    }
    auto printerEnd = std::make_unique<SocketByteStream>(ends[0]);
    // With no filter, the host talks to the printer directly.
    if (!filter_) return printerEnd;
    std::unique_ptr<SocketByteStream> hostEnd;
    std::unique_ptr<SocketByteStream> relayEnd;
    // With a filter, a second pair is made. The host gets one end, and a relay joins the other end
    // to the printer's end through the filter. relays_ keeps the relay alive until StopHost clears
    // the list.
    if (!SocketByteStream::CreatePair(&hostEnd, &relayEnd)) return nullptr;
    // Relay() reads the same list, possibly from another thread than the one connecting.
    std::lock_guard<std::mutex> hold(relayLock_);
    relays_.push_back(
        std::make_unique<PICLRelay>(std::move(relayEnd), std::move(printerEnd), filter_));
    return hostEnd;
}

// Only connections made after this call are affected. A filter that tests false means later
// connections go direct.
void SessionHarness::SetRequestFilter(PICLRelay::Filter filter) {
    filter_ = std::move(filter);
}

// Relays are appended in connection order, so the last one belongs to the newest connection. Null
// before any filtered connection and after StopHost.
PICLRelay* SessionHarness::Relay() {
    std::lock_guard<std::mutex> hold(relayLock_);
    return relays_.empty() ? nullptr : relays_.back().get();
}

// An ASSERT failing here returns only from this helper. A caller that must stop has to wrap the
// call in ASSERT_NO_FATAL_FAILURE.
void SessionHarness::Set(const std::string& property, const std::string& value) {
    const Result<size_t> index = state_->Resolve(property);
    ASSERT_TRUE(index) << index.Problem();
    const auto applied = state_->Set(index.Value(), value);
    ASSERT_TRUE(applied) << applied.Problem();
}

// EXPECT rather than ASSERT, so a value can still be returned: an unknown name fails the test and
// yields an empty string.
std::string SessionHarness::Get(const std::string& property) {
    const Result<size_t> index = state_->Resolve(property);
    EXPECT_TRUE(index) << index.Problem();
    return index ? state_->Value(index.Value()) : std::string();
}

// Any running host is stopped and the collected text emptied first, so Timeline() shows only this
// host's lines.
HostSession* SessionHarness::StartHost(const HostSettings& settings) {
    StopHost();
    {
        std::lock_guard<std::mutex> hold(timelineLock_);
        said_.clear();
    }
    // The same sink takes both of the printer's streams, so both kinds of line land in said_ in
    // arrival order, with no separator added.
    const TimelinePrinter::Sink keep = [this](const std::string& line) {
        std::lock_guard<std::mutex> hold(timelineLock_);
        said_ += line;
        return true;
    };
    timeline_ = std::make_unique<TimelinePrinter>(keep, keep, false);
    // An empty path means no journal. journal_ then stays null, having been reset by StopHost, and
    // the session gets a null pointer.
    if (!settings.journal.empty()) {
        Result<std::unique_ptr<AlarmJournal>> opened =
            AlarmJournal::Open(settings.journal, JournalLimits{}, timeline_->AsLog());
        if (!opened) {
            ADD_FAILURE() << opened.Problem();
            return nullptr;
        }
        journal_ = std::move(opened).Value();
    }
    HostOptions options;
    options.plugin = VOREL_PLUGIN_FILE;
    options.watch = true;
    options.stateFile = settings.stateFile;
    options.journal = settings.journal;
    // The connector captures this. Every later reconnection therefore goes through Connect and
    // sees the current reachable_ and filter_.
    session_ = std::make_unique<HostSession>(options, *timeline_, journal_.get(),
                                             [this] { return Connect(); });
    // The harness does not own the observers; they must outlive the session.
    for (SessionObserver* observer : settings.observers) session_->AddObserver(*observer);
    const StartResult started = session_->Start();
    // The timeline so far goes into the failure message. Dropping the session makes Host() return
    // null.
    if (!started.Running()) {
        ADD_FAILURE() << "the host did not start: " << started.problem << "\n" << Timeline();
        session_.reset();
        return nullptr;
    }
    return session_.get();
}

// Shutdown comes before the journal is destroyed, so the session finishes with it first. Relays
// are cleared last. With no host, only the journal and relays are reset.
void SessionHarness::StopHost() {
    if (session_) session_->Shutdown();
    session_.reset();
    journal_.reset();
    std::lock_guard<std::mutex> hold(relayLock_);
    relays_.clear();
}

// Returns a copy, taken under the lock the sink appends under.
std::string SessionHarness::Timeline() {
    std::lock_guard<std::mutex> hold(timelineLock_);
    return said_;
}

// Each poll first has the session deliver pending news, then compares the snapshot with the error
// watch. The sizes must match, and each error's snapshot value, found by its description's index,
// must equal its state property's current value. Only then is pred tried; an empty pred counts as
// met. Example: the printer property reads "True" but the snapshot still holds "False", so polling
// continues until timeout. With no host the result is false at once.
bool SessionHarness::Settle(const std::function<bool(const RaisedErrors&)>& pred,
                            std::chrono::milliseconds timeout) {
    if (!session_) return false;
    return WaitUntil(
        [&] {
            session_->SettleNews();
            const RaisedErrors now = session_->Snapshot();
            const std::vector<ErrorWatch::Error>& errors = session_->Errors().Errors();
            if (now.errors.size() != errors.size()) return false;
            for (const ErrorWatch::Error& error : errors) {
                if (now.errors[error.description->index].value != error.state->GetValue()) {
                    return false;
                }
            }
            return !pred || pred(now);
        },
        timeout, kPoll);
}

bool SessionHarness::SetAndSettle(const std::vector<std::pair<std::string, std::string>>& values) {
    if (!session_) return false;
    // The values a keyed subscriber of the host's view was told: keyed subscribers run on the
    // client's receiving thread after the plain ones, the detectors among them.
    struct Told {
        std::mutex lock;
        std::vector<std::string> values;  // guarded by lock
    };
    // One watch per property set. told is a shared_ptr because each watch is copied into watches
    // and the subscriber keeps using the same record.
    struct Watch {
        std::shared_ptr<Property> view;
        uint32_t key = 0;
        std::shared_ptr<Told> told = std::make_shared<Told>();
        std::string before;  // what the host held before the set
        PrinterState::Applied applied;
    };
    std::vector<Watch> watches;
    bool set = true;
    // The loop stops at the first name, view or value that fails, which sets set to false.
    // Subscriptions already made are still removed below.
    for (const auto& [property, value] : values) {
        const Result<size_t> index = state_->Resolve(property);
        if (!index) {
            ADD_FAILURE() << index.Problem();
            set = false;
            break;
        }
        const SimulatedProperty& identity = state_->Identity(index.Value());
        Watch watch;
        // Looks up the host's own view by the simulator's GUIDs. Null when the host never learned
        // the property.
        watch.view = session_->HostView(identity.componentGuid, identity.groupGuid, identity.guid);
        if (!watch.view) {
            ADD_FAILURE() << "the host does not know " << property;
            set = false;
            break;
        }
        // Before the set, so that its push cannot be told first.
        watch.key = watch.view->SubscribeKeyed(
            [told = watch.told](const std::shared_ptr<Property>& changed) {
                std::lock_guard<std::mutex> hold(told->lock);
                told->values.push_back(changed->GetValueString());
            });
        // Read after subscribing and before setting; compared with the applied value in actedOn.
        watch.before = watch.view->GetValueString();
        const Result<PrinterState::Applied> applied = state_->Set(index.Value(), value);
        // Pushed before the result is checked, so a subscription made for a refused value is still
        // removed.
        watches.push_back(watch);
        if (!applied) {
            ADD_FAILURE() << applied.Problem();
            set = false;
            break;
        }
        // What is waited for is the value recorded in Applied, not the requested text.
        watches.back().applied = applied.Value();
    }
    // A value the host held already changes nothing there when it comes: the plugin wrote it
    // into its view of the printer itself (an answer's), ahead of the printer, and its
    // subscribers ran then.
    const auto actedOn = [](Watch& watch) {
        if (watch.before == watch.applied.value) return true;
        std::lock_guard<std::mutex> hold(watch.told->lock);
        const std::vector<std::string>& told = watch.told->values;
        return std::find(told.begin(), told.end(), watch.applied.value) != told.end();
    };
    // Up to ten seconds for every watch. When set is false the wait is skipped and acted is false.
    const bool acted =
        set && WaitUntil([&] { return std::all_of(watches.begin(), watches.end(), actedOn); },
                         std::chrono::seconds(10), kPoll);
    // Subscriptions are removed whether or not the wait succeeded.
    for (Watch& watch : watches) watch.view->UnsubscribeKeyed(watch.key);
    // Settle then lets whatever the detectors changed reach the snapshot.
    return acted && Settle();
}

// The calling thread's id is kept, so a test can check which thread delivered each callback.
void RecordingObserver::Note(std::string what, const RaisedErrors& now) {
    std::lock_guard<std::mutex> hold(lock_);
    told_.push_back(Told{std::move(what), std::this_thread::get_id(), now});
}

void RecordingObserver::LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) {
    Note(std::string("link ") + LinkWord(event.link), now);
}

void RecordingObserver::ErrorsKnown(const RaisedErrors& now) {
    Note("errors", now);
}

void RecordingObserver::StateChanged(const ErrorNews& news, const RaisedErrors& now) {
    // The error's name and the value are joined with spaces, as in "state NAME VALUE".
    Note("state " + news.error->name + " " + news.value, now);
}

void RecordingObserver::AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) {
    Note("answer " + answer.error->name + " " + answer.note.word, now);
}

// A copy under the lock, so callbacks can keep arriving while the caller reads.
std::vector<RecordingObserver::Told> RecordingObserver::All() {
    std::lock_guard<std::mutex> hold(lock_);
    return told_;
}

// Built from All's copy, so the lock is not held during the loop.
std::vector<std::string> RecordingObserver::What() {
    std::vector<std::string> what;
    for (const Told& told : All()) what.push_back(told.what);
    return what;
}
