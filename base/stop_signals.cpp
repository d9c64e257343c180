#include "base/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::atomic<bool> stopRequested{false};
int stopPipe[2] = {-1, -1};
std::once_flag pipeMade;

// The pipe exists before anyone polls it or requests a stop, signals or not.
void MakePipe() {
    std::call_once(pipeMade, [] {
        if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            stopPipe[0] = stopPipe[1] = -1;
            return;
        }
        // A stop requested before anyone looked.
        if (stopRequested.load()) {
            const char byte = 1;
            [[maybe_unused]] ssize_t ignored = ::write(stopPipe[1], &byte, 1);
        }
    });
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void NoteStop() {
    stopRequested.store(true);
    // The byte is never read back, so the descriptor stays readable; a full pipe is readable too.
    const char byte = 1;
    if (stopPipe[1] >= 0) {
        [[maybe_unused]] ssize_t ignored = ::write(stopPipe[1], &byte, 1);
    }
}

void OnStopSignal(int) {
    NoteStop();
}

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int stop : kStopSignals) sigaddset(&set, stop);
    return set;
}

}  // namespace

void InstallStopHandlers() {
    static std::once_flag installed;
    MakePipe();
    std::call_once(installed, [] {
        if (stopPipe[0] < 0) return;
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // Installed even where the parent left them ignored (a shell's background job starts
        // with SIGQUIT and SIGINT ignored): a program must still end cleanly on them, and an
        // ignored signal would never reach the waiting thread below.
        for (const int stop : kStopSignals) ::sigaction(stop, &action, nullptr);
        // One thread takes the stop signals; every thread started from here on inherits them
        // blocked. Left to the kernel, a signal may land on a thread sitting in recv() for a
        // silent printer, and a sanitizer that defers handlers to the end of such a call then
        // never runs it. The handler above stays for threads started before this point.
        const sigset_t stops = StopSignalSet();
        ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        std::thread([stops] {
            for (;;) {
                int received = 0;
                if (::sigwait(&stops, &received) == 0) NoteStop();
            }
        }).detach();
    });
}

void UnblockStopSignals() {
    const sigset_t stops = StopSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

void RequestStop() {
    NoteStop();
}

bool StopRequested() {
    return stopRequested.load();
}

int StopFd() {
    MakePipe();
    return stopPipe[0];
}

bool SleepUnlessStopped(uint32_t milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (StopRequested()) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return true;
        if (StopFd() < 0) {
            ::usleep(static_cast<useconds_t>(left) * 1000);
            continue;
        }
        struct pollfd wait = {stopPipe[0], POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(left));
    }
}

void WaitForStop() {
    while (!StopRequested()) {
        if (StopFd() < 0) {
            ::usleep(10000);
            continue;
        }
        struct pollfd wait = {StopFd(), POLLIN, 0};
        ::poll(&wait, 1, -1);
    }
}

StopWatcher::StopWatcher(std::function<void()> onStop) {
    if (::pipe2(dismiss_, O_CLOEXEC) != 0) return;
    MakePipe();
    thread_ = std::thread([this, onStop = std::move(onStop)] {
        for (;;) {
            struct pollfd fds[2] = {{dismiss_[0], POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(fds, stopPipe[0] >= 0 ? 2 : 1, -1) < 0) continue;
            if (fds[0].revents != 0) return;
            if (StopRequested()) break;
        }
        onStop();
    });
}

StopWatcher::~StopWatcher() {
    if (dismiss_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = ::write(dismiss_[1], &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : dismiss_) {
        if (fd >= 0) ::close(fd);
    }
}
