#include "base/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        CloseFd(read);
        CloseFd(write);
    }
    bool Open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
};

// Waits at most timeout for pid to end; its status once it has. A process descriptor wakes the
// wait the moment the child ends; where there is none, the child is looked at every 5 ms.
std::optional<int> Reap(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
#ifdef SYS_pidfd_open
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    const int process = -1;
#endif
    std::optional<int> ended;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ended = status;
            break;
        }
        if (done < 0 && errno != EINTR) {
            // Reaped elsewhere: nothing more to wait for.
            ended = 0;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        if (process >= 0) {
            struct pollfd wait = {process, POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(std::min<long long>(left, 1000)));
        } else {
            ::usleep(5000);
        }
    }
    if (process >= 0) ::close(process);
    return ended;
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::Start(const std::vector<std::string>& arguments,
                                                          const Settings& settings) {
    if (arguments.empty()) return Fail("no program to run");
    return Launch(&arguments, nullptr, settings);
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::Fork(const std::function<int()>& body,
                                                         const Settings& settings) {
    return Launch(nullptr, &body, settings);
}

Result<std::unique_ptr<ChildProcess>> ChildProcess::Launch(
    const std::vector<std::string>* arguments, const std::function<int()>* body,
    const Settings& settings) {
    const std::string program = arguments ? arguments->front() : "a forked child";
    std::vector<std::string> copies = arguments ? *arguments : std::vector<std::string>();
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    Pipe input, output, errors, failure;  // failure carries exec's errno; exec closes it
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const bool piped = null >= 0 && (settings.input != Stream::Pipe || input.Open()) &&
                       (settings.output != Stream::Pipe || output.Open()) &&
                       (settings.errors != Stream::Pipe || errors.Open()) && failure.Open();
    if (!piped) {
        const std::string reason = strerror(errno);
        if (null >= 0) ::close(null);
        return Fail("cannot start " + program + ": no pipes: " + reason);
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        if (settings.ownProcessGroup) ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, settings.parentDeathSignal);
        if (::getppid() != parent) ::_exit(127);
        if (settings.addressSpaceLimit != 0) {
            // rlim_t is 32 bits wide on the printer's processor; limits there stay below 4 GiB.
            const auto bytes = static_cast<rlim_t>(settings.addressSpaceLimit);
            const struct rlimit limit = {bytes, bytes};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
        }
        ::dup2(settings.input == Stream::Pipe ? input.read : null, STDIN_FILENO);
        ::dup2(settings.output == Stream::Pipe ? output.write : null, STDOUT_FILENO);
        ::dup2(settings.errors == Stream::Pipe     ? errors.write
               : settings.errors == Stream::Output ? STDOUT_FILENO
                                                   : null,
               STDERR_FILENO);
        // A parent that blocks its stop signals starts children with none blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (body != nullptr) {
            // No exec closes them: the parent's ends would keep its reads from ending.
            for (const int fd : {input.write, output.read, errors.read, failure.write}) {
                if (fd >= 0) ::close(fd);
            }
            ::_exit((*body)());
        }
        ::execv(argv[0], argv.data());
        const int code = errno;
        [[maybe_unused]] ssize_t ignored = ::write(failure.write, &code, sizeof code);
        ::_exit(127);
    }
    ::close(null);
    if (pid < 0) return Fail("cannot start " + program + ": " + strerror(errno));
    CloseFd(failure.write);
    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = pid;
    std::swap(child->input_, input.write);
    std::swap(child->output_, output.read);
    std::swap(child->errors_, errors.read);
    int execError = 0;
    ssize_t got;
    do {
        got = ::read(failure.read, &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof execError)) {
        child->Wait(std::chrono::milliseconds(2000));
        return Fail("cannot run \"" + program + "\": " + strerror(execError));
    }
    return child;
}

ChildProcess::~ChildProcess() {
    CloseInput();
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        Wait(std::chrono::milliseconds(10000));
    }
    CloseFd(output_);
    CloseFd(errors_);
}

int ChildProcess::TakeOutput() {
    const int fd = output_;
    output_ = -1;
    return fd;
}

int ChildProcess::TakeErrors() {
    const int fd = errors_;
    errors_ = -1;
    return fd;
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
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (!status_ && pid_ > 0) status_ = Reap(pid_, timeout);
    return status_;
}

int ChildProcess::Stop(int signal, std::chrono::milliseconds grace) {
    CloseInput();
    Signal(signal);
    if (!Wait(grace)) {
        Signal(SIGKILL);
        Wait(std::chrono::milliseconds(10000));
    }
    return status_.value_or(0);
}

std::string ChildProcess::DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

int ChildProcess::ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
