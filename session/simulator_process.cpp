#include "session/simulator_process.h"

#include <unistd.h>

#include <chrono>
#include <vector>

#include "base/line_reader.h"

namespace {

const char kListening[] = "listening on ";
// How the simulator refuses its inputs: exit code 2 after a line of its own name and the
// problem, then where to find its help.
constexpr int kRefusedInputs = 2;
const char kProgramPrefix[] = "printer-simulator: ";
const char kTryHelp[] = "Try '";
// Lines kept for the message when the simulator fails to start.
constexpr size_t kKeptLines = 10;
// Longer output lines are cut there: the simulator's lines are short.
constexpr size_t kLongestLine = 64 * 1024;

}  // namespace

SimulatorProcess::SimulatorProcess(Settings settings, LineHandler onLine)
    : settings_(std::move(settings)), onLine_(std::move(onLine)) {}

SimulatorProcess::~SimulatorProcess() {
    Stop();
}

bool SimulatorProcess::Running() const {
    return child_ != nullptr;
}

pid_t SimulatorProcess::Pid() const {
    return child_ ? child_->Pid() : -1;
}

Status SimulatorProcess::Start(uint32_t timeout) {
    if (child_) return Done();
    refusedInputs_ = false;
    std::vector<std::string> arguments = {settings_.program, "--socket", settings_.socketPath};
    if (!settings_.model.empty()) {
        arguments.push_back("--model");
        arguments.push_back(settings_.model);
    }
    ChildProcess::Settings how;
    how.input = ChildProcess::Stream::Pipe;
    how.output = ChildProcess::Stream::Pipe;
    how.errors = ChildProcess::Stream::Output;
    how.ownProcessGroup = true;
    how.parentDeathSignal = SIGTERM;
    Result<std::unique_ptr<ChildProcess>> started = ChildProcess::Start(arguments, how);
    if (!started) return started.Forward();
    child_ = std::move(started).Value();
    {
        std::lock_guard<std::mutex> hold(lock_);
        listening_ = false;
        outputEnded_ = false;
        lastLines_.clear();
    }
    reader_ = std::thread(&SimulatorProcess::ReadOutput, this, child_->TakeOutput());

    bool ready;
    bool silent;
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::milliseconds(timeout),
                          [this] { return listening_ || outputEnded_; });
        ready = listening_;
        silent = outputEnded_;
    }
    if (ready) return Done();
    // Its output ends as it exits, a moment before it can be reaped: wait for that moment, so
    // that its exit status is what is reported.
    const std::optional<int> status = child_->Wait(std::chrono::milliseconds(silent ? 2000 : 0));
    Stop();
    refusedInputs_ = status && ChildProcess::ExitCodeOf(*status) == kRefusedInputs;
    if (refusedInputs_) {
        // Its one line says what is wrong with the model in the words of the options the user
        // gave; its pointer to its own --help would only mislead.
        std::lock_guard<std::mutex> hold(lock_);
        for (std::string line : lastLines_) {
            if (line.rfind(kTryHelp, 0) == 0) continue;
            if (line.rfind(kProgramPrefix, 0) == 0) line.erase(0, sizeof kProgramPrefix - 1);
            return Fail(line);
        }
    }
    std::string problem = status
                              ? "the printer simulator " + ChildProcess::DescribeStatus(*status) +
                                    " before it was ready"
                              : "the printer simulator did not say it was listening within " +
                                    std::to_string(timeout) + " ms";
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& line : lastLines_) problem += "\n  simulator: " + line;
    return Fail(problem);
}

void SimulatorProcess::Stop() {
    if (child_) child_->Stop(SIGTERM, std::chrono::milliseconds(2000));
    if (reader_.joinable()) reader_.join();
    child_.reset();
}

Status SimulatorProcess::Restart(uint32_t timeout) {
    Stop();
    return Start(timeout);
}

void SimulatorProcess::ReadOutput(int fd) {
    LineReader reader(fd, -1, kLongestLine);
    LineSplitter::Line line;
    while (reader.Next(&line) == LineReader::Outcome::Line) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (line.text.rfind(kListening, 0) == 0) listening_ = true;
            lastLines_.push_back(line.text);
            if (lastLines_.size() > kKeptLines) lastLines_.pop_front();
            changed_.notify_all();
        }
        if (onLine_) onLine_(line.text);
    }
    ::close(fd);
    std::lock_guard<std::mutex> hold(lock_);
    outputEnded_ = true;
    changed_.notify_all();
}
