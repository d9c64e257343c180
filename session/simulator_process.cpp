#include "session/simulator_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "session/stop_request.h"

namespace {

const char kListening[] = "listening on ";
// Lines kept for the message when the simulator fails to start.
constexpr size_t kKeptLines = 10;

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

// Waits for the child at most timeout milliseconds; true (and *status) once it has ended. A
// process descriptor wakes the wait the moment the child ends, so that stopping it costs no
// more than its own exit; where there is none, the child is polled for every 5 ms.
bool WaitChild(pid_t pid, int timeoutMs, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
#ifdef SYS_pidfd_open
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    const int process = -1;
#endif
    bool ended = false;
    for (;;) {
        const pid_t done = ::waitpid(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            ended = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        if (process >= 0) {
            struct pollfd wait = {process, POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(left));
        } else {
            ::usleep(5000);
        }
    }
    if (process >= 0) ::close(process);
    return ended;
}

}  // namespace

SimulatorProcess::SimulatorProcess(Settings settings, LineHandler onLine)
    : settings_(std::move(settings)), onLine_(std::move(onLine)) {}

SimulatorProcess::~SimulatorProcess() {
    Stop();
}

bool SimulatorProcess::Running() const {
    return pid_ > 0;
}

pid_t SimulatorProcess::Pid() const {
    return pid_;
}

bool SimulatorProcess::Start(uint32_t timeout, std::string* error) {
    if (pid_ > 0) return true;
    std::vector<std::string> arguments = {settings_.program, "--socket", settings_.socketPath};
    if (!settings_.model.empty()) {
        arguments.push_back("--model");
        arguments.push_back(settings_.model);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int failure[2] = {-1, -1};  // carries errno when exec fails; closed by a successful exec
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        ::pipe2(failure, O_CLOEXEC) != 0) {
        *error = std::string("cannot create pipes: ") + strerror(errno);
        for (int* fds : {input, output, failure}) {
            CloseFd(fds[0]);
            CloseFd(fds[1]);
        }
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        UnblockStopSignals();
        ::execv(argv[0], argv.data());
        const int code = errno;
        [[maybe_unused]] ssize_t ignored = ::write(failure[1], &code, sizeof code);
        ::_exit(127);
    }
    CloseFd(input[0]);
    CloseFd(output[1]);
    CloseFd(failure[1]);
    if (pid < 0) {
        *error = std::string("cannot start the simulator: ") + strerror(errno);
        CloseFd(input[1]);
        CloseFd(output[0]);
        CloseFd(failure[0]);
        return false;
    }
    int execError = 0;
    ssize_t got;
    do {
        got = ::read(failure[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    CloseFd(failure[0]);
    pid_ = pid;
    stdinFd_ = input[1];
    {
        std::lock_guard<std::mutex> hold(lock_);
        listening_ = false;
        outputEnded_ = false;
        lastLines_.clear();
    }
    reader_ = std::thread(&SimulatorProcess::ReadOutput, this, output[0]);
    if (got == static_cast<ssize_t>(sizeof execError)) {
        Stop();
        *error = "cannot run \"" + settings_.program + "\": " + strerror(execError);
        return false;
    }

    bool ready;
    bool silent;
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::milliseconds(timeout),
                          [this] { return listening_ || outputEnded_; });
        ready = listening_;
        silent = outputEnded_;
    }
    if (ready) return true;
    int status = 0;
    // Its output ends as it exits, a moment before it can be reaped: wait for that moment, so
    // that its exit status is what is reported.
    const bool ended = WaitChild(pid_, silent ? 2000 : 0, &status);
    if (ended) pid_ = -1;
    Stop();
    *error = ended ? "the printer simulator " + DescribeStatus(status) + " before it was ready"
                   : "the printer simulator did not say it was listening within " +
                         std::to_string(timeout) + " ms";
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& line : lastLines_) *error += "\n  simulator: " + line;
    return false;
}

void SimulatorProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        if (!WaitChild(pid_, 2000, &status)) {
            ::kill(pid_, SIGKILL);
            WaitChild(pid_, 2000, &status);
        }
        pid_ = -1;
    }
    CloseFd(stdinFd_);
    if (reader_.joinable()) reader_.join();
}

bool SimulatorProcess::Restart(uint32_t timeout, std::string* error) {
    Stop();
    return Start(timeout, error);
}

void SimulatorProcess::ReadOutput(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(buffer, static_cast<size_t>(got));
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (line.rfind(kListening, 0) == 0) listening_ = true;
                lastLines_.push_back(line);
                if (lastLines_.size() > kKeptLines) lastLines_.pop_front();
                changed_.notify_all();
            }
            if (onLine_) onLine_(line);
        }
    }
    if (!pending.empty() && onLine_) onLine_(pending);
    ::close(fd);
    std::lock_guard<std::mutex> hold(lock_);
    outputEnded_ = true;
    changed_.notify_all();
}
