#pragma once

#include <cstdint>
#include <functional>
#include <thread>

// The one stop request of a program. Ctrl-C, SIGTERM, SIGHUP (the terminal went away) and
// SIGQUIT ask every program of this project to stop instead of killing it, so that it can stop
// what it started, remove its socket file and save what it remembers. Once requested, a stop
// stays requested; waits that poll StopFd end early.
//
// Idempotent. Blocks the stop signals in the calling thread and in every thread it starts
// later; one thread of its own waits for them. Call it before starting threads.
void InstallStopHandlers();
// Requests the stop from inside the program (a quit command, a closed window), as a signal
// would. Async-signal-safe.
void RequestStop();
// For a child between fork and exec: a program must not start with the stop signals blocked.
// Async-signal-safe.
void UnblockStopSignals();
bool StopRequested();
// Readable once a stop was requested, for poll().
int StopFd();
// Sleeps for milliseconds; false when a stop cut the sleep short.
bool SleepUnlessStopped(uint32_t milliseconds);
// Waits until a stop is requested.
void WaitForStop();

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
