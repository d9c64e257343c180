#pragma once

#include <cstdint>
#include <functional>
#include <thread>

// Ctrl-C, SIGTERM, SIGHUP (the terminal went away) and SIGQUIT ask the host program to stop
// instead of killing it, so that it can stop the simulator it started and save what it
// remembers. Waits of the host program end early once a stop is requested.
// Idempotent. Blocks the stop signals in the calling thread and in every thread it starts
// later; one thread of its own waits for them.
void InstallStopHandlers();
// For a child between fork and exec: a program must not start with the stop signals blocked.
// Async-signal-safe.
void UnblockStopSignals();
bool StopRequested();
// Readable once a stop was requested, for poll().
int StopFd();
// Sleeps for milliseconds; false when a stop cut the sleep short.
bool SleepUnlessStopped(uint32_t milliseconds);

// Runs an action on a thread of its own once a stop is requested, for waits that cannot poll
// for it themselves (the plugin's Init waiting for answers). Dismissed on destruction; the
// action has then either run to its end or will never run.
class StopWatcher {
  public:
    explicit StopWatcher(std::function<void()> onStop);
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;
    ~StopWatcher();

  private:
    int dismiss_[2] = {-1, -1};
    std::thread thread_;
};
