#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/child_process.h"
#include "base/result.h"

// The printer simulator as a child process serving a Unix socket: started, waited for until it
// says it is listening, and stopped (politely, then by force). The child runs in its own process
// group, so that a Ctrl-C at the terminal reaches only the host program, which then stops it;
// it is also told to end when the thread that started it dies, so no simulator outlives a
// crashed host. Its output and error lines go to a callback; the last few of them are kept for
// the message when it fails to start.
class SimulatorProcess {
  public:
    struct Settings {
        std::string program;     // printer-simulator executable
        std::string model;       // empty: the simulator's own default
        std::string socketPath;  // where it serves
    };
    // Called on a reader thread for every output line of the child.
    using LineHandler = std::function<void(const std::string& line)>;

    SimulatorProcess(Settings settings, LineHandler onLine);
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;
    ~SimulatorProcess();

    // Starts the child and waits at most timeout milliseconds for its "listening on" line.
    // Fails, with the child stopped, when it cannot be started, ends early or stays silent; the
    // problem's first line says why and its last output lines follow. When it refused its
    // inputs (a model it cannot use), the problem is its own one line and RefusedInputs is true.
    Status Start(uint32_t timeout);
    // Whether the last Start failed because the simulator refused its inputs.
    bool RefusedInputs() const { return refusedInputs_; }
    // Asks the child to end (SIGTERM), waits up to two seconds, then kills it. Idempotent.
    void Stop();
    // Stop, then Start on the same socket.
    Status Restart(uint32_t timeout);
    bool Running() const;
    pid_t Pid() const;

  private:
    void ReadOutput(int fd);

    const Settings settings_;
    const LineHandler onLine_;
    // Its input is kept open: the simulator reads commands and must not see their end.
    std::unique_ptr<ChildProcess> child_;
    std::thread reader_;
    bool refusedInputs_ = false;  // by the last Start

    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool listening_ = false;             // guarded by lock_
    bool outputEnded_ = false;           // guarded by lock_
    std::deque<std::string> lastLines_;  // guarded by lock_
};
