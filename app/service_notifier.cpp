#include "app/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>

#include "session/host_session.h"

ServiceNotifier::ServiceNotifier(HostSession& session)
    : session_(session), enabled_(std::getenv("NOTIFY_SOCKET") != nullptr) {}

ServiceNotifier::~ServiceNotifier() {
    Stop();
}

void ServiceNotifier::Start() {
    uint64_t usec = 0;
    if (!enabled_ || ::sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return;
    const std::chrono::microseconds interval(usec / 2);
    watchdog_ = std::thread(&ServiceNotifier::PingWhileAlive, this, interval);
}

void ServiceNotifier::PingWhileAlive(std::chrono::microseconds interval) {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_.wait_for(hold, interval, [this] { return stopping_; })) {
        hold.unlock();
        // A session that cannot prove it is alive gets no ping, and systemd restarts it.
        if (session_.IsAlive(interval)) ::sd_notify(0, "WATCHDOG=1");
        hold.lock();
    }
}

std::string ServiceNotifier::StatusLine(const RaisedErrors& now) {
    const std::string link = LinkWord(now.link);
    if (now.errors.empty()) {
        return now.link == PrinterLink::Unreachable ? "waiting for the printer, unreachable so far"
                                                    : "starting: " + link;
    }
    const AlarmCounts counts = now.Counts();
    const size_t standing = counts.Standing();
    std::string line = "printer " + link + ", " + std::to_string(standing) +
                       (standing == 1 ? " error standing" : " errors standing");
    if (standing > 0) line += ", " + std::to_string(counts.Unacknowledged()) + " unacknowledged";
    return line;
}

void ServiceNotifier::Tell(const RaisedErrors& now) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) return;
    const std::string status = StatusLine(now);
    // Ready once Init has run, or while it waits for a printer it cannot reach: the service
    // is up and says so, and systemd does not count the wait as a failed start.
    const bool ready = !now.errors.empty() || now.link == PrinterLink::Unreachable;
    if (status == status_ && ready == ready_) return;
    std::string message = "STATUS=" + status;
    if (ready && !ready_) message = "READY=1\n" + message;
    ::sd_notify(0, message.c_str());
    status_ = status;
    ready_ = ready_ || ready;
}

void ServiceNotifier::LinkChanged(const ConnectionEvent&, const RaisedErrors& now) {
    Tell(now);
}

void ServiceNotifier::ErrorsKnown(const RaisedErrors& now) {
    Tell(now);
}

void ServiceNotifier::StateChanged(const ErrorNews&, const RaisedErrors& now) {
    Tell(now);
}

void ServiceNotifier::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return;
        stopping_ = true;
        stop_.notify_all();
    }
    if (watchdog_.joinable()) watchdog_.join();
    if (enabled_) ::sd_notify(0, "STOPPING=1\nSTATUS=stopping");
}
