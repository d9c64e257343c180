#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "session/session_observer.h"

class HostSession;

// Tells systemd how the service stands (Type=notify) through libsystemd's sd_notify: READY=1
// once the plugin's Init has run, or as soon as the host waits for a printer it cannot reach;
// STATUS= with the printer link and the number of raised errors, from the session's snapshot, on
// every change; and, when systemd asked for a watchdog, WATCHDOG=1 at half its interval from a
// thread of its own, each time only if the session proves it is alive (HostSession::IsAlive).
// Without NOTIFY_SOCKET it says nothing and starts no thread.
class ServiceNotifier : public SessionObserver {
  public:
    explicit ServiceNotifier(HostSession& session);
    ServiceNotifier(const ServiceNotifier&) = delete;
    ServiceNotifier& operator=(const ServiceNotifier&) = delete;
    ~ServiceNotifier() override;

    // Starts the watchdog's thread when systemd asked for one.
    void Start();
    // STOPPING=1; ends the thread.
    void Stop();

    // The STATUS= line for a snapshot: what the session is doing, the link and the raised
    // errors once the plugin ran.
    static std::string StatusLine(const RaisedErrors& now);

    void LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) override;
    void ErrorsKnown(const RaisedErrors& now) override;
    void StateChanged(const ErrorNews& news, const RaisedErrors& now) override;

  private:
    void Tell(const RaisedErrors& now);
    void PingWhileAlive(std::chrono::microseconds interval);

    HostSession& session_;
    const bool enabled_;
    std::mutex lock_;
    bool ready_ = false;     // guarded by lock_
    std::string status_;     // guarded by lock_: the last STATUS= sent
    bool stopping_ = false;  // guarded by lock_
    std::condition_variable stop_;
    std::thread watchdog_;
};
