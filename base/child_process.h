#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

// A child process: a program run with exec, or a function run in a fork of this one. Its
// standard streams are pipes to this process or /dev/null, as asked. It starts with no signal
// blocked and SIGPIPE at its default, as from a shell, and is sent a signal when the thread that
// started it dies, so that no child outlives a crashed parent. A program that cannot be run
// fails Start with the reason (exec's errno), not with a child that exits 127.
//
// The object owns the child: it is killed and reaped when the object goes, unless it was
// reaped before. Not thread-safe; the descriptors may be read on other threads.
class ChildProcess {
  public:
    enum class Stream { Null, Pipe, Output };  // Output: standard error into the output pipe

    struct Settings {
        Stream input = Stream::Null;
        Stream output = Stream::Pipe;
        Stream errors = Stream::Pipe;
        bool ownProcessGroup = false;  // a Ctrl-C at the terminal reaches the parent alone
        int parentDeathSignal = SIGKILL;
        uint64_t addressSpaceLimit = 0;  // bytes of RLIMIT_AS, 0 for none
    };

    // arguments[0] is the program's path (no PATH search).
    static Result<std::unique_ptr<ChildProcess>> Start(const std::vector<std::string>& arguments,
                                                       const Settings& settings);
    // Runs body in a fork and exits with what it returns. Fork while this process has one
    // thread, or let body use only what a fork of a threaded process may.
    static Result<std::unique_ptr<ChildProcess>> Fork(const std::function<int()>& body,
                                                      const Settings& settings);

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t Pid() const { return pid_; }
    // This process's ends of the pipes, -1 where there is none. Taking one hands it over: the
    // caller closes it.
    int TakeOutput();
    int TakeErrors();

    // Writes all of text to the input pipe; false when there is none or the child closed it.
    bool WriteInput(const std::string& text);
    void CloseInput();
    void Signal(int signal);

    // Waits at most timeout for the child to end and reaps it: its wait status, or nothing
    // while it still runs. Once reaped, the same status again.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Asks the child to end with signal, waits up to grace, then kills it; its wait status.
    int Stop(int signal = SIGTERM,
             std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    bool Ended() const { return status_.has_value(); }

    // "exited with status 2", "was killed by signal 9".
    static std::string DescribeStatus(int status);
    // The exit code of a status, or 128 plus the signal that ended it, as a shell says.
    static int ExitCodeOf(int status);

  private:
    ChildProcess() = default;
    static Result<std::unique_ptr<ChildProcess>> Launch(const std::vector<std::string>* arguments,
                                                        const std::function<int()>* body,
                                                        const Settings& settings);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    std::optional<int> status_;
};
