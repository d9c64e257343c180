#pragma once

#include <cstdint>

// The simulator's one request to stop, raised by SIGINT/SIGTERM, a quit command or the end of a
// script. Once raised it stays raised; its descriptor then polls readable, so loops that wait
// on other descriptors can wait on it too.
class StopSignal {
  public:
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    ~StopSignal();

    // Async-signal-safe.
    void Raise();
    bool Raised() const;
    // Readable once raised; -1 when the pipe could not be made.
    int Fd() const { return read_; }
    // Waits up to milliseconds; true when the stop was raised (before or meanwhile).
    bool WaitFor(uint32_t milliseconds) const;
    // Waits until the stop is raised.
    void Wait() const;
    // Routes SIGINT and SIGTERM to Raise of this object (one object per process).
    void CatchTerminationSignals();

  private:
    int read_ = -1;
    int write_ = -1;
};
