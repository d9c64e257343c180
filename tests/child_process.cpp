#include "tests/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The end of a long text: what a failure message needs.
std::string Tail(const std::string& text) {
    const size_t kept = 8000;
    return text.size() <= kept ? text : "[...]" + text.substr(text.size() - kept);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, bool withInput,
                           uint64_t addressSpaceLimit)
    : program_(arguments.empty() ? std::string() : arguments.front()) {
    if (arguments.empty()) return;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    const bool piped = (withInput ? ::pipe2(input, O_CLOEXEC) == 0
                                  : (input[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) &&
                       ::pipe2(output, O_CLOEXEC) == 0 && ::pipe2(errors, O_CLOEXEC) == 0;
    const pid_t parent = ::getpid();
    const pid_t pid = piped ? ::fork() : -1;
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (addressSpaceLimit != 0) {
            // rlim_t is 32 bits wide on the printer's processor; limits there stay below 4 GiB.
            const auto bytes = static_cast<rlim_t>(addressSpaceLimit);
            const struct rlimit limit = {bytes, bytes};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
        }
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(errors[1], STDERR_FILENO);
        // A test process that ran a host session blocks the stop signals; its children start
        // with none blocked, as from a shell.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CloseFd(input[0]);
    CloseFd(output[1]);
    CloseFd(errors[1]);
    if (pid < 0) {
        CloseFd(input[1]);
        CloseFd(output[0]);
        CloseFd(errors[0]);
        return;
    }
    pid_ = pid;
    input_ = input[1];
    const int outputFd = output[0];
    const int errorFd = errors[0];
    openStreams_ = 2;
    outputReader_ = std::thread([this, outputFd] { Collect(outputFd, &output_); });
    errorReader_ = std::thread([this, errorFd] { Collect(errorFd, &errors_); });
}

ChildProcess::~ChildProcess() {
    CloseInput();
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        WaitExit(std::chrono::milliseconds(10000));
    }
    if (outputReader_.joinable()) outputReader_.join();
    if (errorReader_.joinable()) errorReader_.join();
}

void ChildProcess::Collect(int fd, std::string* into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        {
            std::lock_guard<std::mutex> hold(lock_);
            into->append(buffer, static_cast<size_t>(got));
        }
        grown_.notify_all();
    }
    ::close(fd);
    {
        std::lock_guard<std::mutex> hold(lock_);
        --openStreams_;
    }
    grown_.notify_all();
}

bool ChildProcess::WriteInput(const std::string& text) {
    size_t written = 0;
    while (input_ >= 0 && written < text.size()) {
        const ssize_t n = ::write(input_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return input_ >= 0;
}

void ChildProcess::CloseInput() {
    CloseFd(input_);
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0 && !ended_) ::kill(pid_, signal);
}

bool ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended_) {
        const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            break;
        }
        if (done < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(5000);
    }
    // What it wrote just before it ended may still be in the pipes: collect it up to their end
    // (a process it left behind may hold them open, so not beyond the deadline, or a second).
    std::unique_lock<std::mutex> hold(lock_);
    grown_.wait_until(
        hold, std::max(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(1)),
        [this] { return openStreams_ == 0; });
    return true;
}

int ChildProcess::ExitCode() const {
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int ChildProcess::TermSignal() const {
    return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

std::string ChildProcess::Output() const {
    std::lock_guard<std::mutex> hold(lock_);
    return output_;
}

std::string ChildProcess::Errors() const {
    std::lock_guard<std::mutex> hold(lock_);
    return errors_;
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout,
                                 bool inErrors) {
    std::unique_lock<std::mutex> hold(lock_);
    const std::string& watched = inErrors ? errors_ : output_;
    return grown_.wait_for(hold, timeout, [&] { return watched.find(text) != std::string::npos; });
}

bool ChildProcess::WaitOutputClosed(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return true;
    std::unique_lock<std::mutex> hold(lock_);
    return grown_.wait_for(hold, timeout, [&] { return openStreams_ == 0; });
}

std::string ChildProcess::Describe() const {
    std::string text = program_ + ": ";
    if (pid_ <= 0) return text + "not started";
    if (!ended_) {
        text += "still running";
    } else if (WIFEXITED(status_)) {
        text += "exited with " + std::to_string(WEXITSTATUS(status_));
    } else {
        text += "killed by signal " + std::to_string(WTERMSIG(status_));
    }
    return text + "\n--- standard output ---\n" + Tail(Output()) + "\n--- standard error ---\n" +
           Tail(Errors());
}
