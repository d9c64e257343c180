#include "app/stop_request.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> stopRequested{false};
int stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    stopRequested.store(true);
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(stopPipe[1], &byte, 1);
}

}  // namespace

void InstallStopHandlers() {
    if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
    return stopRequested.load();
}

int StopFd() {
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
        if (stopPipe[0] < 0) {
            ::usleep(static_cast<useconds_t>(left) * 1000);
            continue;
        }
        struct pollfd wait = {stopPipe[0], POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(left));
    }
}
