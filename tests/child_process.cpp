#include "tests/child_process.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The end of a long text: what a failure message needs.
std::string Tail(const std::string& text) {
    const size_t kept = 8000;
    return text.size() <= kept ? text : "[...]" + text.substr(text.size() - kept);
}

}  // namespace

TestProcess::TestProcess(const std::vector<std::string>& arguments, bool withInput,
                         uint64_t addressSpaceLimit)
    : program_(arguments.empty() ? std::string() : arguments.front()) {
    ChildProcess::Settings settings;
    settings.input = withInput ? ChildProcess::Stream::Pipe : ChildProcess::Stream::Null;
    settings.addressSpaceLimit = addressSpaceLimit;
    Result<std::unique_ptr<ChildProcess>> started = ChildProcess::Start(arguments, settings);
    if (!started) {
        problem_ = started.Problem();
        return;
    }
    child_ = std::move(started).Value();
    const int outputFd = child_->TakeOutput();
    const int errorFd = child_->TakeErrors();
    openStreams_ = 2;
    outputReader_ = std::thread([this, outputFd] { Collect(outputFd, &output_); });
    errorReader_ = std::thread([this, errorFd] { Collect(errorFd, &errors_); });
}

TestProcess::~TestProcess() {
    if (child_ && !ended_) {
        child_->Stop(SIGKILL, std::chrono::milliseconds(10000));
    }
    child_.reset();
    if (outputReader_.joinable()) outputReader_.join();
    if (errorReader_.joinable()) errorReader_.join();
}

void TestProcess::Collect(int fd, std::string* into) {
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

bool TestProcess::WriteInput(const std::string& text) {
    return child_ && child_->WriteInput(text);
}

void TestProcess::CloseInput() {
    if (child_) child_->CloseInput();
}

void TestProcess::Signal(int signal) {
    if (child_) child_->Signal(signal);
}

bool TestProcess::Running() {
    return child_ && !child_->Wait(std::chrono::milliseconds(0));
}

bool TestProcess::WaitExit(std::chrono::milliseconds timeout) {
    if (!child_) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!ended_) {
        const std::optional<int> status = child_->Wait(timeout);
        if (!status) return false;
        status_ = *status;
        ended_ = true;
    }
    // What it wrote just before it ended may still be in the pipes: collect it up to their end
    // (a process it left behind may hold them open, so not beyond the deadline, or a second).
    std::unique_lock<std::mutex> hold(lock_);
    grown_.wait_until(
        hold, std::max(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(1)),
        [this] { return openStreams_ == 0; });
    return true;
}

int TestProcess::ExitCode() const {
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int TestProcess::TermSignal() const {
    return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

std::string TestProcess::Output() const {
    std::lock_guard<std::mutex> hold(lock_);
    return output_;
}

std::string TestProcess::Errors() const {
    std::lock_guard<std::mutex> hold(lock_);
    return errors_;
}

bool TestProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout,
                                bool inErrors) {
    std::unique_lock<std::mutex> hold(lock_);
    const std::string& watched = inErrors ? errors_ : output_;
    return grown_.wait_for(hold, timeout, [&] { return watched.find(text) != std::string::npos; });
}

bool TestProcess::WaitOutputClosed(std::chrono::milliseconds timeout) {
    if (!child_) return true;
    std::unique_lock<std::mutex> hold(lock_);
    return grown_.wait_for(hold, timeout, [&] { return openStreams_ == 0; });
}

std::string TestProcess::Describe() const {
    std::string text = program_ + ": ";
    if (!child_) return text + "not started: " + problem_;
    if (!ended_) {
        text += "still running";
    } else {
        text += ChildProcess::DescribeStatus(status_);
    }
    return text + "\n--- standard output ---\n" + Tail(Output()) + "\n--- standard error ---\n" +
           Tail(Errors());
}
