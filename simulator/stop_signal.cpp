#include "simulator/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace {

std::atomic<int> signalledFd{-1};

void OnTerminationSignal(int) {
    const int fd = signalledFd.load();
    const char byte = 1;
    if (fd >= 0 && write(fd, &byte, 1) < 0) return;
}

}  // namespace

StopSignal::StopSignal() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        read_ = fds[0];
        write_ = fds[1];
    }
}

StopSignal::~StopSignal() {
    int expected = write_;
    signalledFd.compare_exchange_strong(expected, -1);
    if (read_ >= 0) close(read_);
    if (write_ >= 0) close(write_);
}

void StopSignal::Raise() {
    const char byte = 1;
    // The byte is never read back, so the descriptor stays readable; a full pipe is raised too.
    if (write_ >= 0 && write(write_, &byte, 1) < 0) return;
}

bool StopSignal::Raised() const {
    return WaitFor(0);
}

bool StopSignal::WaitFor(uint32_t milliseconds) const {
    if (read_ < 0) return false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd watched{read_, POLLIN, 0};
        const int ready = poll(&watched, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0) return true;
        if (ready == 0 && left <= 0) return false;
        if (ready < 0 && errno != EINTR) return false;
    }
}

void StopSignal::Wait() const {
    if (read_ < 0) return;
    pollfd watched{read_, POLLIN, 0};
    while (poll(&watched, 1, -1) <= 0) {
    }
}

void StopSignal::CatchTerminationSignals() {
    signalledFd = write_;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
