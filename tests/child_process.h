#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A program run by a test: its standard output and error are collected as they come, its
// standard input is a pipe the test writes to (or /dev/null). It is killed when the test process
// dies, and killed and reaped when the object goes, so no child outlives a failed or timed-out
// test.
class ChildProcess {
  public:
    // A non-zero addressSpaceLimit (bytes) is set as the child's RLIMIT_AS before it execs.
    ChildProcess(const std::vector<std::string>& arguments, bool withInput,
                 uint64_t addressSpaceLimit = 0);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    bool WriteInput(const std::string& text);
    void CloseInput();
    void Signal(int signal);

    // Waits at most timeout for the program to end, then for what it wrote; false while it
    // still runs.
    bool WaitExit(std::chrono::milliseconds timeout);
    // Once ended: the exit code, or -1 when a signal ended it.
    int ExitCode() const;
    int TermSignal() const;

    std::string Output() const;
    std::string Errors() const;
    // Waits at most timeout until standard output (or, with inErrors, standard error) holds
    // text.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout,
                       bool inErrors = false);
    // Waits at most timeout until both output streams reached their end (a program that has
    // ended may still have output in the pipes); false when one is still open.
    bool WaitOutputClosed(std::chrono::milliseconds timeout);
    // How it ended and what it wrote, for failure messages.
    std::string Describe() const;

  private:
    void Collect(int fd, std::string* into);

    pid_t pid_ = -1;
    int input_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string program_;
    std::thread outputReader_;
    std::thread errorReader_;
    mutable std::mutex lock_;
    std::condition_variable grown_;
    std::string output_;   // guarded by lock_
    std::string errors_;   // guarded by lock_
    int openStreams_ = 0;  // guarded by lock_: output and error pipes not yet at their end
};
