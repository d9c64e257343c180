#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/child_process.h"

// A program run by a test (base/child_process.h) with what tests want besides: its standard
// output and error collected as they come, waits for a piece of them, and a description for
// failure messages. Its standard input is a pipe the test writes to (or /dev/null). It is
// killed when the test process dies, and killed and reaped when the object goes, so no child
// outlives a failed or timed-out test.
class TestProcess {
  public:
    // A non-zero addressSpaceLimit (bytes) is set as the child's RLIMIT_AS before it execs.
    TestProcess(const std::vector<std::string>& arguments, bool withInput,
                uint64_t addressSpaceLimit = 0);
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;
    ~TestProcess();

    bool Started() const { return child_ != nullptr; }
    pid_t Pid() const { return child_ ? child_->Pid() : -1; }

    bool WriteInput(const std::string& text);
    void CloseInput();
    void Signal(int signal);

    // Waits at most timeout for the program to end, then for what it wrote; false while it
    // still runs.
    bool WaitExit(std::chrono::milliseconds timeout);
    // Once ended: the exit code, or -1 when a signal ended it.
    int ExitCode() const;
    int TermSignal() const;
    bool Running();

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

    std::unique_ptr<ChildProcess> child_;
    std::string problem_;  // why it did not start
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
