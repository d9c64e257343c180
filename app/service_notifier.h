#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session/host_session.h"

class ErrorWatch;

// Tells systemd how the service stands (Type=notify) through libsystemd's sd_notify: READY=1
// once the plugin's Init has run, or as soon as the host waits for a printer it cannot reach;
// STATUS= with the printer link and the number of raised errors, on every change; and, when
// systemd asked for a watchdog, WATCHDOG=1 at half its interval from a thread of its own, each
// time only if the session proves it is alive (HostSession::IsAlive). Without NOTIFY_SOCKET it
// says nothing and starts no thread.
class ServiceNotifier {
  public:
    explicit ServiceNotifier(HostSession& session);
    ServiceNotifier(const ServiceNotifier&) = delete;
    ServiceNotifier& operator=(const ServiceNotifier&) = delete;
    ~ServiceNotifier();

    // Starts the watchdog's thread when systemd asked for one.
    void Start();
    // From any thread.
    void PrinterLinkChanged(HostSession::PrinterLink link);
    // Init has run: ready, and the watch's raised errors counted from now on; watch must
    // outlive Stop.
    void Ready(ErrorWatch& watch);
    // STOPPING=1; stops following the watch and ends the thread.
    void Stop();

  private:
    // Caller holds lock_.
    void SendStatus();
    void PingWhileAlive(std::chrono::microseconds interval);

    HostSession& session_;
    const bool enabled_;
    std::mutex lock_;
    std::string link_;          // guarded by lock_
    bool initDone_ = false;     // guarded by lock_
    bool ready_ = false;        // guarded by lock_
    std::vector<bool> raised_;  // guarded by lock_, by error index
    std::string status_;        // guarded by lock_: the last STATUS= sent
    bool stopping_ = false;     // guarded by lock_
    std::condition_variable stop_;
    std::thread watchdog_;
    ErrorWatch* watch_ = nullptr;
    std::optional<uint64_t> following_;  // the watch's id of this follower
};
