#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "picl/byte_stream.h"
#include "session/connection_event.h"
#include "session/printer_probe.h"

class PICLServerAgent;
class Property;
class ReconnectLoop;
class RecordingPICLServerAgent;

// The host's connection to its printer server: the host's own client (the one the plugin is
// given), the loop that brings it back when the server goes away, the probe that tells a hung
// printer from a quiet one, the link it reports as connection events, and the proof of life a
// watchdog asks for. Other clients of the same
// server (a scenario's) connect through it, so that a stop ends them too.
class PrinterConnection {
  public:
    // Makes a new connected stream to the server, in place of its address (tests serve the
    // printer in the same process).
    using Connector = std::function<std::unique_ptr<ByteStream>()>;
    struct Settings {
        std::string socketPath;  // the server on a Unix socket ("@NAME": an abstract one)
        std::string tcpHost;     // or over TCP
        uint16_t tcpPort = 0;
        uint32_t replyTimeout = 3000;  // for every request, the probe's too
        Connector connector;           // when set, instead of either address
        // How long the printer must be quiet before the probe asks it (PrinterProbe).
        uint32_t probeQuietMs = PrinterProbe::kQuietMs;
    };
    static const char* const kPrinterComponents[2];

    // events: told of each connection event on the thread that sees it (the starting one, a
    // receiving or a reconnecting thread). log: notes of what it does.
    PrinterConnection(Settings settings, std::function<void(const ConnectionEvent&)> events,
                      Log log);
    PrinterConnection(const PrinterConnection&) = delete;
    PrinterConnection& operator=(const PrinterConnection&) = delete;
    ~PrinterConnection();

    RecordingPICLServerAgent& Agent() { return *agent_; }
    std::shared_ptr<RecordingPICLServerAgent> SharedAgent() { return agent_; }
    bool HasConnector() const { return static_cast<bool>(settings_.connector); }
    // "unix:PATH" or "tcp:HOST:PORT".
    std::string ServerAddress() const;

    // Connects the host's client at start, trying with the growing pause for timeout ms, and
    // subscribes it to both printer components; true once the printer has answered with its
    // properties. Not connected by then, or connected to a server that answers nothing:
    // untilStopped, says the printer is unreachable and goes on trying until it answers or
    // connecting is stopped (StopConnecting ends the wait too); otherwise false. From here on a
    // lost connection is brought back by itself.
    bool ConnectHost(bool untilStopped, uint32_t timeout);
    // The one line for a printer that ConnectHost did not get within timeout ms: the address
    // and, where known, why the last attempt failed, or that the server answered nothing.
    std::string UnreachableProblem(uint32_t timeout) const;
    // One attempt to connect a client; false once connecting was stopped.
    bool Connect(PICLServerAgent& agent);
    // Attempts with the growing pause for at most timeout ms, or until a stop.
    bool ConnectWithin(PICLServerAgent& agent, uint32_t timeout);
    // Subscribes a client to all properties of both printer components, noting how it went
    // when report is set; the number of properties known afterwards.
    size_t SubscribeAll(PICLServerAgent& agent, bool report);
    // Another client of the same server: ended by StopConnecting and Shutdown.
    void AddConnection(std::shared_ptr<PICLServerAgent> agent);
    // Ends every connection now and lets no attempt succeed from here on, so that requests
    // waiting for answers fail at once instead of sitting out their time-outs.
    void StopConnecting();
    // True once more than `before` reconnections were made and none is outstanding.
    bool WaitForReconnection(uint64_t before, uint32_t timeout);
    // Ends the reconnection and every connection; no callback of the client runs afterwards.
    void Shutdown();
    // True once StopConnecting or Shutdown ran.
    bool Stopping() const;

    // The link as last told; from any thread.
    PrinterLink Link() const;
    // Lost connections brought back and caught up.
    uint64_t Reconnections() const;
    // Frames dropped for want of memory by every client of the connection.
    uint64_t DroppedFrames();
    // Proof for a watchdog that the connection does its work, from any thread at any time:
    // while connected, the receiving thread waits for the next message or has been handling
    // the current one for less than patience; while not, an attempt to connect began within
    // the longest pause between two attempts plus patience.
    bool IsAlive(std::chrono::steady_clock::duration patience) const;
    // A printer property as the host's client holds it (what the plugin sees), or null.
    std::shared_ptr<Property> HostView(const std::string& component, const std::string& groupGuid,
                                       const std::string& propertyGuid);

  private:
    void Tell(ConnectionEvent::Kind kind, PrinterLink link);
    // Tells an event and keeps the link it leaves.
    void Post(const ConnectionEvent& event);
    // What the probe found: a connected printer that does not answer becomes unresponsive, an
    // unresponsive one that answers connected again.
    void ProbeOutcome(bool answered);
    void ReportUnreachable(const std::string& consequence);
    bool ConnectAtStart(bool untilStopped, uint32_t timeout);
    // False when a stop cut the pause short.
    bool PauseUnlessStopped(uint32_t milliseconds);
    void CatchUp(int attempts);
    void NoteAttempt();

    const Settings settings_;
    const std::function<void(const ConnectionEvent&)> events_;
    const Log log_;
    std::shared_ptr<RecordingPICLServerAgent> agent_;
    std::unique_ptr<ReconnectLoop> loop_;
    std::unique_ptr<PrinterProbe> probe_;
    // Events are told under it, so that the link they leave is the last one told.
    std::mutex linkLock_;
    PrinterLink link_ = PrinterLink::Connecting;               // guarded by linkLock_
    std::chrono::steady_clock::time_point unresponsiveSince_;  // guarded by linkLock_
    // link_, read without the lock by the answer check.
    std::atomic<PrinterLink> linkNow_{PrinterLink::Connecting};
    mutable std::mutex connectLock_;  // a connection is made, or ended by a stop, under it
    bool stopped_ = false;            // guarded by connectLock_
    std::condition_variable stopChanged_;
    std::vector<std::shared_ptr<PICLServerAgent>> connections_;  // guarded by connectLock_
    std::atomic<int> failedAttempts_{0};    // since the last loss, counted by the loop
    std::atomic<int> lastConnectError_{0};  // errno of the host's last failed attempt
    // Connected at start, but the subscription found no property (the server answers nothing).
    std::atomic<bool> silent_{false};
    // When the host's client last began an attempt to connect or lost its connection (steady
    // clock ticks; 0: never).
    std::atomic<int64_t> lastAttempt_{0};
};
