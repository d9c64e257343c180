#include "app/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>

#include "session/error_watch.h"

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

void ServiceNotifier::PrinterLinkChanged(HostSession::PrinterLink link) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> hold(lock_);
    link_ = HostSession::LinkWord(link);
    SendStatus();
}

void ServiceNotifier::Ready(ErrorWatch& watch) {
    if (!enabled_ || watch_ != nullptr) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        raised_.assign(watch.Errors().size(), false);
    }
    watch_ = &watch;
    // Told the errors standing now first, so that READY=1 comes with their number.
    following_ = watch.Follow([this](const ErrorNews& news) {
        std::lock_guard<std::mutex> hold(lock_);
        if (news.error->index >= raised_.size()) return;
        raised_[news.error->index] = IsRaised(news.Phase());
        if (initDone_) SendStatus();
    });
    std::lock_guard<std::mutex> hold(lock_);
    initDone_ = true;
    SendStatus();
}

void ServiceNotifier::SendStatus() {
    std::string status;
    if (!initDone_) {
        status = link_ == "unreachable" ? "waiting for the printer, unreachable so far"
                                        : "starting: " + (link_.empty() ? "connecting" : link_);
    } else {
        size_t raised = 0;
        for (bool up : raised_) raised += up ? 1 : 0;
        status = "printer " + link_ + ", " + std::to_string(raised) +
                 (raised == 1 ? " error raised" : " errors raised");
    }
    // Ready once Init has run, or while it waits for a printer it cannot reach: the service
    // is up and says so, and systemd does not count the wait as a failed start.
    const bool ready = initDone_ || link_ == "unreachable";
    if (status == status_ && ready == ready_) return;
    std::string message = "STATUS=" + status;
    if (ready && !ready_) message = "READY=1\n" + message;
    ::sd_notify(0, message.c_str());
    status_ = status;
    ready_ = ready_ || ready;
}

void ServiceNotifier::Stop() {
    if (following_) watch_->StopFollowing(*following_);
    following_.reset();
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return;
        stopping_ = true;
        stop_.notify_all();
    }
    if (watchdog_.joinable()) watchdog_.join();
    if (enabled_) ::sd_notify(0, "STOPPING=1\nSTATUS=stopping");
}
