#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "errors/raised_errors.h"
#include "journal/alarm_journal.h"
#include "session/host_options.h"
#include "session/host_session.h"
#include "session/session_observer.h"
#include "session/timeline_printer.h"
#include "simulator/line_output.h"
#include "simulator/printer_model.h"
#include "simulator/printer_state.h"
#include "simulator/simulator_server.h"
#include "tests/picl_relay.h"

// A host session in the test's own process, against the shipped printer served in the same
// process over socket pairs: the real plugin, detectors, journal and state file, without a
// child process, so that a test reaches HostSession, ErrorWatch and the observers directly. The
// printer stays while hosts come and go; a host is started and stopped as a service would be.
class SessionHarness {
  public:
    struct HostSettings {
        std::string journal;    // empty: none
        std::string stateFile;  // empty: none
        std::vector<SessionObserver*> observers;
    };

    SessionHarness();
    ~SessionHarness();

    // The printer.
    PrinterState& Printer() { return *state_; }
    // Sets a printer property by name; fails the test for a name or value the model refuses.
    void Set(const std::string& property, const std::string& value);
    std::string Get(const std::string& property);
    // Ends every connection of the printer's: the host loses its link and comes back.
    void DropConnections() { server_->DropClients(); }
    // Whether new connections reach the printer.
    void SetReachable(bool reachable) { reachable_ = reachable; }
    // Puts a relay with this filter between every later connection and the printer, so that a
    // test decides what the printer gets of the host's messages.
    void SetRequestFilter(PICLRelay::Filter filter);
    // The relay of the latest connection, or null; it lives until the host stops.
    PICLRelay* Relay();

    // Starts a host (one at a time); null, with the test failed, when it does not start.
    HostSession* StartHost(const HostSettings& settings);
    // Stops it as SIGTERM does: everything it holds is told, the journal closed.
    void StopHost();
    HostSession* Host() { return session_.get(); }
    // What the host's timeline said, for failure messages.
    std::string Timeline();

    // Waits until what the host holds has reached the outputs: every state property's value is
    // the snapshot's, and pred (when given) holds for the snapshot. False after timeout.
    bool Settle(const std::function<bool(const RaisedErrors&)>& pred = {},
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sets printer properties (each once) and waits until the host has acted on every value:
    // its client was told it and every subscriber (the plugin's detectors) has run on it, then
    // settles. The client holding the value says less: it is stored before the subscribers run,
    // and what they change would reach the outputs only after a settle that saw no difference.
    // False, with the test failed for a name or value the model refuses, after a time-out.
    bool SetAndSettle(const std::vector<std::pair<std::string, std::string>>& values);

  private:
    std::unique_ptr<ByteStream> Connect();

    std::ostringstream serverOutput_;
    std::ostringstream serverErrors_;
    LineOutput output_{serverOutput_, serverErrors_};
    PrinterModel model_;
    std::unique_ptr<PrinterState> state_;
    std::unique_ptr<SimulatorServer> server_;
    bool reachable_ = true;
    PICLRelay::Filter filter_;
    std::mutex relayLock_;
    std::vector<std::unique_ptr<PICLRelay>> relays_;  // guarded by relayLock_

    std::mutex timelineLock_;
    std::string said_;  // guarded by timelineLock_
    std::unique_ptr<TimelinePrinter> timeline_;
    std::unique_ptr<AlarmJournal> journal_;
    std::unique_ptr<HostSession> session_;
};

// An output that remembers what it was told, on which thread, and the snapshot each time.
class RecordingObserver : public SessionObserver {
  public:
    struct Told {
        std::string what;  // "link connected", "errors", "state NAME VALUE", "answer NAME WORD"
        std::thread::id thread;
        RaisedErrors now;
    };

    void LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) override;
    void ErrorsKnown(const RaisedErrors& now) override;
    void StateChanged(const ErrorNews& news, const RaisedErrors& now) override;
    void AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) override;

    std::vector<Told> All();
    std::vector<std::string> What();

  private:
    void Note(std::string what, const RaisedErrors& now);

    std::mutex lock_;
    std::vector<Told> told_;  // guarded by lock_
};
